// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
/* The smallest application of TalvenReader: open a reader, reset its card,
 * send one APDU (GET CHALLENGE for 8 bytes) and close the reader.
 *
 *   reset_and_send READER            for example /dev/ttyUSB0, COM3, TR750
 */
#include <stdio.h>
#include <talvenreader.h>

int main(int argc, char** argv) {
  if (argc != 2) {
    fprintf(stderr, "usage: %s READER\n", argv[0]);
    return 2;
  }
  ReaderHandle reader = CT_open(argv[1]);
  if (reader == 0) {
    fprintf(stderr, "cannot open reader %s\n", argv[1]);
    return 1;
  }

  uint8_t atr[255];
  uint8_t atrLength = sizeof atr;
  uint32_t sw = ICC_reset(reader, &atrLength, atr);
  printf("ICC_reset: %04X, ATR", (unsigned)sw);
  for (int i = 0; i < atrLength && sw == TALVEN_SW_SUCCESS; ++i) printf(" %02X", atr[i]);
  printf("\n");

  const uint8_t getChallenge[] = {0x00, 0x84, 0x00, 0x00, 0x08};
  uint8_t response[255];
  uint8_t responseLength = sizeof response;
  sw = ICC_tsi_api(reader, sizeof getChallenge, getChallenge, &responseLength, response);
  printf("GET CHALLENGE: %04X, data", (unsigned)sw);
  for (int i = 0; i < responseLength && sw == TALVEN_SW_SUCCESS; ++i) printf(" %02X", response[i]);
  printf("\n");

  CT_close(reader);
  return sw == TALVEN_SW_SUCCESS ? 0 : 1;
}

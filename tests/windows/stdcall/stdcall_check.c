// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
/* The __stdcall contract of the 32-bit DLL: the callee pops its arguments.
 * Calls every export through the import library, many times, each through
 * CallMeasured, which pushes the arguments itself and reports where the call
 * left the stack pointer. A caller built for the right convention would hide
 * a wrong callee for a while and then crash far away; this shows it at once.
 *   stdcall_check EXPORT_LIST   (api/exports.txt: every export listed there
 *                                must be called here) */
#include <stdint.h>
#include <stdio.h>
#include <string.h>

#include "talvenreader.h"

typedef void (*AnyFunction)(void);

/* Calls function with count 32-bit arguments pushed right to left, stores
 * its EAX in *result and returns the stack pointer after the call minus the
 * stack pointer before the arguments: 0 when the callee popped them all. */
int32_t CallMeasured(AnyFunction function, const uint32_t* args, uint32_t count, uint32_t* result);
__asm__(
    ".text\n"
    ".globl _CallMeasured\n"
    "_CallMeasured:\n"
    "  pushl %ebp\n"
    "  movl %esp, %ebp\n"
    "  pushl %esi\n"
    "  movl %esp, %esi\n"     /* before the arguments; callee-saved */
    "  movl 16(%ebp), %ecx\n" /* count */
    "  movl 12(%ebp), %edx\n" /* args */
    "1:\n"
    "  testl %ecx, %ecx\n"
    "  jz 2f\n"
    "  decl %ecx\n"
    "  pushl (%edx,%ecx,4)\n"
    "  jmp 1b\n"
    "2:\n"
    "  call *8(%ebp)\n"
    "  movl 20(%ebp), %ecx\n"
    "  movl %eax, (%ecx)\n"
    "  movl %esp, %eax\n"
    "  subl %esi, %eax\n"
    "  movl %esi, %esp\n"
    "  popl %esi\n"
    "  popl %ebp\n"
    "  ret\n");

/* The harness itself: it must tell the two conventions apart. */
static uint32_t __stdcall PopsItsArguments(uint32_t a, uint32_t b) {
  return a + b;
}
static uint32_t __cdecl LeavesItsArguments(uint32_t a, uint32_t b) {
  return a + b;
}

#define ARG(x) ((uint32_t)(uintptr_t)(x))

static int failures = 0;

static void Check(int ok, const char* what, unsigned round) {
  if (!ok) {
    printf("FAILED: %s (round %u)\n", what, round);
    ++failures;
  }
}

/* One export: its name and the function. */
struct Export {
  const char* name;
  AnyFunction function;
};

int main(int argc, char** argv) {
  if (argc != 2) {
    printf("usage: stdcall_check EXPORT_LIST\n");
    return 2;
  }
  const struct Export exports[] = {
      {"CT_close", (AnyFunction)CT_close},     {"CT_open", (AnyFunction)CT_open},
      {"CT_reset", (AnyFunction)CT_reset},     {"DesDecrypt", (AnyFunction)DesDecrypt},
      {"DesEncrypt", (AnyFunction)DesEncrypt}, {"GetReaderStatus", (AnyFunction)GetReaderStatus},
      {"ICC_reset", (AnyFunction)ICC_reset},   {"ICC_tsi_api", (AnyFunction)ICC_tsi_api},
  };
  const unsigned export_count = sizeof exports / sizeof exports[0];

  /* Every export in the list is one of ours. */
  FILE* list = fopen(argv[1], "r");
  if (list == NULL) {
    printf("FAILED: cannot read %s\n", argv[1]);
    return 1;
  }
  char line[200];
  unsigned listed = 0;
  while (fgets(line, sizeof line, list) != NULL) {
    unsigned ordinal = 0, bytes = 0;
    char name[100];
    if (sscanf(line, "%u %99s %u", &ordinal, name, &bytes) != 3) continue;
    ++listed;
    int known = 0;
    for (unsigned i = 0; i < export_count; ++i) known |= strcmp(exports[i].name, name) == 0;
    Check(known, name, 0);
  }
  fclose(list);
  Check(listed == export_count, "the export list names as many functions as this program calls", 0);

  uint32_t result = 0;
  const uint32_t two[] = {2, 3};
  Check(CallMeasured((AnyFunction)PopsItsArguments, two, 2, &result) == 0 && result == 5,
        "a __stdcall function is measured as popping its arguments", 0);
  Check(CallMeasured((AnyFunction)LeavesItsArguments, two, 2, &result) == -8 && result == 5,
        "a __cdecl function is measured as leaving 8 bytes", 0);

  const uint8_t key[8] = {0x13, 0x34, 0x57, 0x79, 0x9B, 0xBC, 0xDF, 0xF1};
  const uint8_t plain[8] = {0x01, 0x23, 0x45, 0x67, 0x89, 0xAB, 0xCD, 0xEF};
  const uint8_t cipher[8] = {0x85, 0xE8, 0x13, 0x54, 0x0F, 0x0A, 0xB4, 0x05};
  const uint8_t command[5] = {0x00, 0x84, 0x00, 0x00, 0x08};
  enum { kRounds = 200 };
  for (unsigned round = 0; round < kRounds && failures == 0; ++round) {
    uint8_t block[8];
    const uint32_t encrypt[] = {ARG(block), ARG(plain), ARG(key)};
    Check(CallMeasured(exports[4].function, encrypt, 3, &result) == 0, "DesEncrypt", round);
    Check(memcmp(block, cipher, 8) == 0, "DesEncrypt's block", round);
    const uint32_t decrypt[] = {ARG(block), ARG(cipher), ARG(key)};
    Check(CallMeasured(exports[3].function, decrypt, 3, &result) == 0, "DesDecrypt", round);
    Check(memcmp(block, plain, 8) == 0, "DesDecrypt's block", round);

    int32_t status = 0;
    const uint32_t status_args[] = {ARG(round % 2 ? "FILECARD7" : "COM1"), ARG(&status)};
    Check(CallMeasured(exports[5].function, status_args, 2, &result) == 0, "GetReaderStatus",
          round);
    Check(result == TALVEN_STATUS_WRITTEN, "GetReaderStatus's result", round);

    /* FILECARD7 without a card image: the reader opens with no card. */
    const uint32_t open_args[] = {ARG("FILECARD7")};
    Check(CallMeasured(exports[1].function, open_args, 1, &result) == 0, "CT_open", round);
    const ReaderHandle handle = result;
    Check(handle == 107, "CT_open's handle", round);

    const uint32_t reset_args[] = {handle};
    Check(CallMeasured(exports[2].function, reset_args, 1, &result) == 0, "CT_reset", round);
    Check(result == TALVEN_SW_SUCCESS, "CT_reset's status word", round);

    uint8_t length = 40;
    uint8_t buffer[255];
    const uint32_t icc_reset_args[] = {handle, ARG(&length), ARG(buffer)};
    Check(CallMeasured(exports[6].function, icc_reset_args, 3, &result) == 0, "ICC_reset", round);
    Check(result == TALVEN_SW_NO_CARD, "ICC_reset's status word", round);

    length = sizeof buffer;
    const uint32_t transmit_args[] = {handle, sizeof command, ARG(command), ARG(&length),
                                      ARG(buffer)};
    Check(CallMeasured(exports[7].function, transmit_args, 5, &result) == 0, "ICC_tsi_api", round);
    Check(result == TALVEN_SW_NO_ANSWER, "ICC_tsi_api's status word", round);
    Check(length == 0, "ICC_tsi_api's length byte (no data)", round);

    const uint32_t close_args[] = {handle};
    Check(CallMeasured(exports[0].function, close_args, 1, &result) == 0, "CT_close", round);
    Check(result == TALVEN_CLOSE_OK, "CT_close's result", round);
  }
  printf("%u exports called %d times each: %s\n", export_count, kRounds,
         failures == 0 ? "every call left the stack pointer where it was" : "FAILED");
  return failures == 0 ? 0 : 1;
}

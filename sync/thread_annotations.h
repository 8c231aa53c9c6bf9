// SPDX-FileCopyrightText: 2026 The TalvenReader developers
// SPDX-License-Identifier: BSD-3-Clause
// The attributes of clang's thread safety analysis (-Wthread-safety), which
// checks at compile time that a field is touched only with its lock held and
// that a function is called with the locks it needs. They name what
// docs/ARCHITECTURE.md ("Threads") says of each lock, so that the compiler
// holds the code to it. Other compilers (GCC, MinGW) see nothing.
//
//   GUARDED_BY(m)        a field read or written only with `m` held
//   PT_GUARDED_BY(m)     what a pointer (or smart pointer) field points to, the same
//   REQUIRES(m...)       a function called only with `m` held
//   EXCLUDES(m...)       a function that takes `m` itself: never call it holding `m`
//   ACQUIRE/RELEASE      a function that takes or gives back a lock
//   TRY_ACQUIRE(b, m)    takes it when the function returns `b`
//   CAPABILITY(name)     a class that is a lock (sync::Mutex)
//   SCOPED_CAPABILITY    a class whose object holds a lock for its lifetime
//   RETURN_CAPABILITY(m) a function that returns the lock `m`
//   NO_THREAD_SAFETY_ANALYSIS  a function the analysis cannot follow; say why
#pragma once

#if defined(__clang__)
#define TALVEN_THREAD_ANNOTATION(x) __attribute__((x))
#else
#define TALVEN_THREAD_ANNOTATION(x)
#endif

#define CAPABILITY(x) TALVEN_THREAD_ANNOTATION(capability(x))
#define SCOPED_CAPABILITY TALVEN_THREAD_ANNOTATION(scoped_lockable)
#define GUARDED_BY(x) TALVEN_THREAD_ANNOTATION(guarded_by(x))
#define PT_GUARDED_BY(x) TALVEN_THREAD_ANNOTATION(pt_guarded_by(x))
#define REQUIRES(...) TALVEN_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define EXCLUDES(...) TALVEN_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))
#define ACQUIRE(...) TALVEN_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define RELEASE(...) TALVEN_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define TRY_ACQUIRE(...) TALVEN_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define RETURN_CAPABILITY(x) TALVEN_THREAD_ANNOTATION(lock_returned(x))
#define NO_THREAD_SAFETY_ANALYSIS TALVEN_THREAD_ANNOTATION(no_thread_safety_analysis)

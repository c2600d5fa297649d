#pragma once

// Which lock guards what, and which function needs which lock held, written so that clang's
// thread-safety analysis (-Wthread-safety) checks it at every build with clang. Other compilers
// ignore them: the macros are empty where the compiler lacks the attributes.
//
// Mutex types carry VIREON_CAPABILITY and their scoped locks VIREON_SCOPED_CAPABILITY
// (core/Locks.h, core/lifecycle/OwnedMutex.h). A field names its lock with VIREON_GUARDED_BY (the
// pointee's with VIREON_PT_GUARDED_BY), a function that its caller must hold a lock for says
// VIREON_REQUIRES, and a lock order is VIREON_ACQUIRED_AFTER on the inner lock.

#if defined(__has_attribute)
#if __has_attribute(guarded_by) && __has_attribute(capability)
#define VIREON_THREAD_ANNOTATION(attribute) __attribute__((attribute))
#endif
#endif
#ifndef VIREON_THREAD_ANNOTATION
#define VIREON_THREAD_ANNOTATION(attribute)
#endif

// A type whose objects are locks; `name` is what the analysis calls them ("mutex").
#define VIREON_CAPABILITY(name) VIREON_THREAD_ANNOTATION(capability(name))
// A type whose objects hold a lock for their scope (a lock guard).
#define VIREON_SCOPED_CAPABILITY VIREON_THREAD_ANNOTATION(scoped_lockable)

// The field is read and written only with `lock` held (shared for reads).
#define VIREON_GUARDED_BY(lock) VIREON_THREAD_ANNOTATION(guarded_by(lock))
// What the pointer field points to is read and written only with `lock` held.
#define VIREON_PT_GUARDED_BY(lock) VIREON_THREAD_ANNOTATION(pt_guarded_by(lock))

// Lock order: this lock is taken only after (inside) the named ones, or before them.
#define VIREON_ACQUIRED_AFTER(...) VIREON_THREAD_ANNOTATION(acquired_after(__VA_ARGS__))
#define VIREON_ACQUIRED_BEFORE(...) VIREON_THREAD_ANNOTATION(acquired_before(__VA_ARGS__))

// The caller holds the locks (exclusively, or at least shared) for the whole call.
#define VIREON_REQUIRES(...) VIREON_THREAD_ANNOTATION(requires_capability(__VA_ARGS__))
#define VIREON_REQUIRES_SHARED(...) VIREON_THREAD_ANNOTATION(requires_shared_capability(__VA_ARGS__))
// The caller does not hold the locks: the function takes them itself.
#define VIREON_EXCLUDES(...) VIREON_THREAD_ANNOTATION(locks_excluded(__VA_ARGS__))

// The function takes or releases the locks (for a lock's own members: the lock itself).
#define VIREON_ACQUIRE(...) VIREON_THREAD_ANNOTATION(acquire_capability(__VA_ARGS__))
#define VIREON_ACQUIRE_SHARED(...) VIREON_THREAD_ANNOTATION(acquire_shared_capability(__VA_ARGS__))
#define VIREON_RELEASE(...) VIREON_THREAD_ANNOTATION(release_capability(__VA_ARGS__))
#define VIREON_RELEASE_SHARED(...) VIREON_THREAD_ANNOTATION(release_shared_capability(__VA_ARGS__))
// Takes the locks when it returns `result` (true or false).
#define VIREON_TRY_ACQUIRE(...) VIREON_THREAD_ANNOTATION(try_acquire_capability(__VA_ARGS__))
#define VIREON_TRY_ACQUIRE_SHARED(...) VIREON_THREAD_ANNOTATION(try_acquire_shared_capability(__VA_ARGS__))

// The function returns the named lock (an accessor of a lock).
#define VIREON_RETURN_CAPABILITY(lock) VIREON_THREAD_ANNOTATION(lock_returned(lock))
// From the call on, the analysis takes the lock as held (the function checks it, or it is known).
#define VIREON_ASSERT_CAPABILITY(lock) VIREON_THREAD_ANNOTATION(assert_capability(lock))

// The function's body is not checked. Only for a small function whose comment says why the
// analysis cannot follow it (a field read without its lock on purpose, a lock handed in as a
// parameter); its callers are still checked against its other annotations.
#define VIREON_NO_THREAD_SAFETY_ANALYSIS VIREON_THREAD_ANNOTATION(no_thread_safety_analysis)

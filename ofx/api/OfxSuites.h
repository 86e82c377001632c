// The smaller suites a filter fetches: memory, threads and messages.
#pragma once

#include "OfxCore.h"

// Declares the tables for host memory, for threads and mutexes, and for messages, which a plugin
// gets from the host by suite name and version. As with every suite, slots are called by position,
// so their order must stay.
struct OfxMemorySuiteV1 {
  OfxStatus (*memoryAlloc)(void* handle, size_t nBytes, void** allocatedData);
  OfxStatus (*memoryFree)(void* allocatedData);
};

using OfxThreadFunctionV1 = void(unsigned int threadIndex, unsigned int threadMax, void* customArg);

struct OfxMultiThreadSuiteV1 {
  // Returns once every thread has finished, so customArg may live on the caller's stack. func
  // splits the work by threadIndex out of threadMax, which may be less than nThreads.
  OfxStatus (*multiThread)(OfxThreadFunctionV1* func, unsigned int nThreads, void* customArg);
  OfxStatus (*multiThreadNumCPUs)(unsigned int* nCPUs);
  OfxStatus (*multiThreadIndex)(unsigned int* threadIndex);
  int (*multiThreadIsSpawnedThread)();
  OfxStatus (*mutexCreate)(OfxMutexHandle* mutex, int lockCount);
  OfxStatus (*mutexDestroy)(const OfxMutexHandle mutex);
  OfxStatus (*mutexLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexUnLock)(const OfxMutexHandle mutex);
  OfxStatus (*mutexTryLock)(const OfxMutexHandle mutex);
};

// handle is an effect instance or null, never a descriptor.
struct OfxMessageSuiteV1 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
};

// Begins with the V1 slot, so code that needs only message can use either version.
struct OfxMessageSuiteV2 {
  OfxStatus (*message)(void* handle, const char* messageType, const char* messageId, const char* format, ...);
  OfxStatus (*setPersistentMessage)(void* handle, const char* messageType, const char* messageId, const char* format,
                                    ...);
  // Removes what setPersistentMessage left showing, which otherwise outlives the call that set it.
  OfxStatus (*clearPersistentMessage)(void* handle);
};

constexpr const char* kOfxMemorySuite = "OfxMemorySuite";
constexpr const char* kOfxMultiThreadSuite = "OfxMultiThreadSuite";
constexpr const char* kOfxMessageSuite = "OfxMessageSuite";

constexpr const char* kOfxMessageFatal = "OfxMessageFatal";
constexpr const char* kOfxMessageError = "OfxMessageError";
constexpr const char* kOfxMessageWarning = "OfxMessageWarning";
constexpr const char* kOfxMessageMessage = "OfxMessageMessage";
constexpr const char* kOfxMessageLog = "OfxMessageLog";

#pragma once

namespace sw::test {

// Every thread the test program has started so far, by any library: the test program's own
// pthread_create counts them before handing over to the C library's.
long ThreadsStarted();

}  // namespace sw::test

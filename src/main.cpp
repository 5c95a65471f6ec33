/*
 * Collects the build's version, commit, build time and release key from compile-time macros into a
 * BuildInfo. Each macro has a fallback for builds that do not define it. main passes the BuildInfo
 * and the arguments to Execute and returns its result as the exit status.
 */
#include "app/execute.h"

#ifndef TARN_VERSION
#define TARN_VERSION "unknown"
#endif
#ifndef TARN_COMMIT
#define TARN_COMMIT "unknown"
#endif
#ifndef TARN_BUILD_TIME
#define TARN_BUILD_TIME "unknown"
#endif
#ifndef TARN_RELEASE_PUBLIC_KEY
#define TARN_RELEASE_PUBLIC_KEY ""
#endif

int main(int argc, char** argv) {
  const tarn::app::BuildInfo build{TARN_VERSION, TARN_COMMIT, TARN_BUILD_TIME,
                                   TARN_RELEASE_PUBLIC_KEY};
  return tarn::app::Execute(build, argc, argv);
}

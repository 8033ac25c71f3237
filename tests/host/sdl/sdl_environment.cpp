/*
 * Registers the shared SDL set-up with GoogleTest during static initialisation.
 */
#include "sdl_environment.h"

namespace {
const auto* const kEnvironment = ::testing::AddGlobalTestEnvironment(new host::sdl::testing::SdlEnvironment);
}  // namespace

/*
 * Checks that a default-constructed processor reports its expected name.
 */
#include <gtest/gtest.h>
#include "processor/KestraneV2AudioProcessor.h"
TEST (Smoke, Name) { KestraneV2AudioProcessor p; EXPECT_EQ (p.getName(), "Orvantine"); }

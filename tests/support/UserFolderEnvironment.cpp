#include "presets/PresetTestSupport.h"

namespace
{
/** Every processor created anywhere in this test binary makes the user preset folder; this keeps
    all of them, in every test file, away from the real one. Fixtures that need a clean folder of
    their own make another inside. */
class IsolatedUserFolder : public ::testing::Environment
{
public:
    void SetUp() override { folder = std::make_unique<TemporaryUserFolder>(); }
    void TearDown() override { folder.reset(); }

private:
    std::unique_ptr<TemporaryUserFolder> folder;
};

[[maybe_unused]] auto* const isolatedUserFolder = ::testing::AddGlobalTestEnvironment (new IsolatedUserFolder);
} // namespace

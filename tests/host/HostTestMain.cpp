#include "HostTestSetup.h"
#include "../IgnoreXErrors.h"
#include "../TempFolder.h"

#include <cstdlib>

namespace
{
// Gives the tests a home of their own: JUCE's LV2 hosting finds plug-ins only by URI in the
// standard LV2 folders, so the built bundle is linked into this home's ".lv2". The plug-in's
// own user files land here too, never in the real home.
class TemporaryHome : public ::testing::Environment
{
public:
    void SetUp() override
    {
        home = qvtest::makeTempFolder ("quorvel-host-home");
        ASSERT_TRUE (home.isDirectory());

        ::setenv ("HOME", home.getFullPathName().toRawUTF8(), 1);
        ::setenv ("XDG_CONFIG_HOME", home.getChildFile (".config").getFullPathName().toRawUTF8(), 1);

        const auto lv2Folder = home.getChildFile (".lv2");
        ASSERT_TRUE (lv2Folder.createDirectory().wasOk());
        const juce::File bundle (qvhost::lv2Bundle);
        ASSERT_TRUE (bundle.isDirectory()) << "LV2 bundle not built: " << qvhost::lv2Bundle;
        ASSERT_TRUE (bundle.createSymbolicLink (lv2Folder.getChildFile (bundle.getFileName()), true));
    }

    void TearDown() override
    {
        // Symbolic links are removed, not followed.
        home.deleteRecursively (false);
    }

private:
    juce::File home;
};
} // namespace

int main (int argc, char** argv)
{
    ::testing::InitGoogleTest (&argc, argv);
    ::testing::AddGlobalTestEnvironment (new TemporaryHome());
    // The plug-ins' windows go on screen.
    qvtest::ignoreXErrors();
    juce::ScopedJuceInitialiser_GUI juceInit;
    return RUN_ALL_TESTS();
}

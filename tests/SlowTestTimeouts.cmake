# Read by ctest once the unit tests are discovered. A time-out only guards against a hang; the
# test below does real work that outgrows the default on a loaded machine under the sanitizers
# (ten editor windows, each painted whole at three sizes: about 95 s under ASan with the machine
# lightly loaded, 16 minutes with it loaded four times over), so it gets a guard that fits that run.
set_tests_properties("Validation.EditorOpensAndClosesWhileAudioRuns" PROPERTIES TIMEOUT 1800)

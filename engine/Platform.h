#pragma once

#include <juce_audio_basics/juce_audio_basics.h>

#include <optional>

// What the engine needs of the platform, in one place: vector routines over JUCE's
// FloatVectorOperations, and the user's folders, read from the environment with every name checked.
namespace qv
{
namespace vec
{
inline void clear (float* dest, int n) noexcept { juce::FloatVectorOperations::clear (dest, n); }
inline void add (float* dest, const float* src, int n) noexcept { juce::FloatVectorOperations::add (dest, src, n); }
inline void multiply (float* dest, float gain, int n) noexcept { juce::FloatVectorOperations::multiply (dest, gain, n); }
inline void copy (float* dest, const float* src, int n) noexcept { juce::FloatVectorOperations::copy (dest, src, n); }
} // namespace vec

// The user's Library folder: ~/Library on macOS. Elsewhere the folders nested under it keep
// their names beneath the user's application-data folder ($XDG_CONFIG_HOME or ~/.config), so
// "Library/Audio/Presets/..." becomes "~/.config/Audio/Presets/...". Empty when no home folder
// can be named.
juce::File userLibraryFolder();

// The home folder: $HOME when it is an absolute path in UTF-8, else the account's own; empty
// when neither is. (JUCE's lookup takes $HOME's bytes unchecked.)
juce::File userHomeFolder();

// Where the user keeps music: the folder user-dirs.dirs names for it, else ~/Music.
juce::File userMusicFolder();

// The folder for temporary files: $TMPDIR when it is an absolute path in UTF-8, else /tmp.
juce::File temporaryFolder();

// The folder the process runs in; nothing when it is gone or its path is not UTF-8.
std::optional<juce::File> currentFolder();

// A path as a person types it: from "/", from the home folder after "~" or "~/", else from the
// current folder. Nothing when the folder it starts from cannot be named.
std::optional<juce::File> fileFromTypedPath (const juce::String& typed);
} // namespace qv

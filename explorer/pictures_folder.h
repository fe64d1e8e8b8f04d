#pragma once

#include <string>
#include <string_view>

// Where the desktop explorer saves pictures: where a desktop user looks for them.
namespace explorer {

// The pictures folder that a user-dirs.dirs text names (XDG_PICTURES_DIR="$HOME/Pictures"), with
// $HOME replaced by `home`; "" when it names none, or the home folder itself (which is how a
// user turns the folder off).
std::string pictures_folder_in_user_dirs(std::string_view text, std::string_view home);

// `organisms` in the user's pictures folder: $XDG_PICTURES_DIR, else the one user-dirs.dirs
// names (in $XDG_CONFIG_HOME, else ~/.config); "" for the current folder when neither does.
std::string saved_pictures_folder();

} // namespace explorer

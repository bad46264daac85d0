// Where an installed program may write: its own folder, or else the user's data folder.
#pragma once

#include <string>

namespace kovrel::platform {

// False for folders this user cannot write, and for folders under /usr (also /usr/local):
// installed software there is changed only by its installer, even when root runs it.
bool isWritableProgramFolder(const std::string& folder);

// $XDG_DATA_HOME/kovrel (an absolute XDG_DATA_HOME only), else ~/.local/share/kovrel.
// Not created here.
std::string userDataFolder();

// Creates the folder and its missing parents; true when it is a folder afterwards.
bool makeFolders(const std::string& folder);

// Both name the same existing folder (links and "." or ".." parts resolved).
bool isSameFolder(const std::string& a, const std::string& b);

}  // namespace kovrel::platform

/*
 * Pairs each of two screen names with a static Build function; only the functions' addresses are
 * handed over, so no node is made here.
 */
#include "classdetail/ClassDetailScenes.h"

#include <string>

#include "classdetail/ClassDetailScreen.h"
#include "classdetail/UserPageScreen.h"
#include "engine/SceneManager.h"
#include "shell/ScreenNames.h"

namespace classdetail {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::ClassDetails), &ClassDetailScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::UserPage), &UserPageScreen::Build);
}

}  // namespace classdetail

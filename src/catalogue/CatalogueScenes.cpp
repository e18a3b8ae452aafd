#include "catalogue/CatalogueScenes.h"

#include <string>

#include "catalogue/HomeController.h"
#include "catalogue/HomeScreen.h"
#include "catalogue/SearchController.h"
#include "catalogue/SearchScreen.h"
#include "engine/Node.h"
#include "engine/SceneManager.h"
#include "shell/MySceneManager.h"
#include "shell/ScreenNames.h"

namespace catalogue {

void RegisterScenes(engine::SceneManager& scenes) {
    scenes.Register(std::string(shell::ScreenNames::Home), &HomeScreen::Build);
    scenes.Register(std::string(shell::ScreenNames::Search), &SearchScreen::Build);
    // The tab bar brings a loaded tab to the front again: its cards show the likes and favourites
    // of whoever is signed in now (a like given on the detail page, a new sign-in).
    shell::MySceneManager::SetRefresh(std::string(shell::ScreenNames::Home), [](engine::Node& canvas) {
        if (auto* home = canvas.GetComponent<HomeController>()) home->RebindForUser();
    });
    shell::MySceneManager::SetRefresh(std::string(shell::ScreenNames::Search), [](engine::Node& canvas) {
        if (auto* search = canvas.GetComponent<SearchController>()) search->RebindForUser();
    });
}

}  // namespace catalogue

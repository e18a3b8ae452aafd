#pragma once
// The one UI kit every screen is built with: include this and build rows and columns of labels,
// buttons, toggles, cards and lists in the app's look. See ui/Containers.h for the boxes and
// sizing flags, ui/Controls.h for the controls and the naming rule of their children, and
// ui/ListFromTemplate.h and ui/ScrollList.h for lists, ui/TextArea.h for text of several lines and
// ui/TabBarClearance.h for tab screens. The round picture of a person (ui/UserPicture.h) fetches
// from the network and so is its own library, stepback_ui_pictures.
//
//   engine::Node& body = ui::Column(canvas, "Body", {ui::Gap::Medium, {16, 16, 16, 16}});
//   DelayText = &ui::Label(body, "DelayText", "10s", {ui::FontSize::Large, ui::Dark::Text});
//   ui::TextButton(body, "Start", "开始").OnClick.AddListener(engine::Bind(this, &Screen::Start));
//   ui::Spacer(body);

#include "ui/Badge.h"
#include "ui/CheckBox.h"
#include "ui/CleanChild.h"
#include "ui/Containers.h"
#include "ui/Controls.h"
#include "ui/DateText.h"
#include "ui/ListFromTemplate.h"
#include "ui/ScrollList.h"
#include "ui/TabBarClearance.h"
#include "ui/TextArea.h"
#include "ui/Theme.h"
#include "ui/UserPicture.h"

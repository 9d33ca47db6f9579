#pragma once
#include "join/plan/LayoutChoices.h"
#include "platform/services/SettingsStore.h"

namespace jx::window {

// The layout choices kept with the window's other settings, one key each in their textual
// form. A missing or unreadable value gives its default, so a bad stored value never stops the
// window from starting.
LayoutChoices ReadLayoutSettings(services::SettingsStore& store);
void WriteLayoutSettings(services::SettingsStore& store, const LayoutChoices& choices);

}  // namespace jx::window

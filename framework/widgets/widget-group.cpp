// GROUP: a list of member ids (WID attributes) that are shown, hidden, enabled and
// disabled together. Members are looked up among the widgets described before the group.
#include <strings.h>

#include <cstdlib>
#include <vector>

#include "framework/base/error.h"
#include "framework/base/main.h"
#include "framework/base/mem.h"
#include "framework/widgets/widget-internal.h"

namespace {

int32_t GroupInit(wdg_widget_t* widget, int32_t count, char** names, char** values) {
  if (wdgInitCommon(widget, count, names, values) != 0) return -1;
  // Gathered first because WID may occur several times among the other attributes, and the array
  // needs its final size. Text that is not a number becomes id 0.
  std::vector<int32_t> ids;
  for (int32_t i = 0; i < count; ++i)
    if (strcasecmp(names[i], "WID") == 0) ids.push_back(static_cast<int32_t>(strtol(values[i], nullptr, 10)));
  if (!ids.empty()) {
    widget->members = static_cast<int32_t*>(SYS_MemGet(int32_t(ids.size() * sizeof(int32_t)), "WID list"));
    if (!widget->members) return errFail(WDG_ERR_NO_MEMORY);
    for (size_t i = 0; i < ids.size(); ++i) widget->members[i] = ids[i];
    // Set once the array is filled, so a failed allocation leaves no count behind for GroupEvent
    // to walk.
    widget->memberCount = int32_t(ids.size());
  }
  WDG_LOG_NEW(widget);
  return 0;
}

void ApplyToMember(wdg_widget_t* member, int32_t type) {
  switch (type) {
    case WDG_EV_SHOW: member->visible = 1; break;
    case WDG_EV_HIDE: member->visible = 0; break;
    case WDG_EV_ENABLE: member->disabled = 0; break;
    case WDG_EV_DISABLE:
      member->disabled = 1;
      // Hover and pressed are cleared as well, so the member does not come back lit or held down
      // when it is enabled again.
      member->hover = member->pressed = 0;
      break;
    default: break;
  }
}

// Ordinary members have just their flags changed here; the event itself is handed on only to a
// nested group. A draw event therefore does nothing to an ordinary member.
int32_t GroupEvent(wdg_widget_t* widget, wm_event_t* event) {
  int32_t type = event->type;
  if (type != WDG_EV_DRAW && type != WDG_EV_SHOW && type != WDG_EV_HIDE && type != WDG_EV_ENABLE &&
      type != WDG_EV_DISABLE)
    return 0;
  for (int32_t i = 0; i < widget->memberCount; ++i) {
    // Members are kept as ids and looked up at each event, so an id that matches no earlier widget
    // is simply passed over.
    wdg_widget_t* member = wdgFindIn(widget->set, widget->members[i]);
    if (!member) continue;
    if (member->typeNumber == WDG_GROUP) {
      wdgHandleEvent(member, event);
      break;
    }
    ApplyToMember(member, type);
  }
  return 0;
}

}  // namespace

const wdg_type_t wdg_group_type = {
    .name = "GROUP", .number = WDG_GROUP, .tag = "[widget][group]", .init = GroupInit, .event = GroupEvent};

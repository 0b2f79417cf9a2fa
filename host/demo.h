#pragma once
// The built-in demo roads of `kvhost demo`: each road is a script (script.h)
// registered from its own file, run after the common start.
#include <QString>

namespace kv::host {

// `order` sorts the roads of `demo all` (identification first).
void registerDemoRoad(const QString& name, int order, const QString& script);
struct DemoRoadRegistrar {
    DemoRoadRegistrar(const QString& name, int order, const QString& script) { registerDemoRoad(name, order, script); }
};

}  // namespace kv::host

#pragma once
// Named boolean parameters that drive a node's animation states ("Bloom"); whoever draws the
// states listens to OnBoolChanged. Unknown parameters read false.

#include <map>
#include <string>
#include <string_view>

#include "engine/Component.h"
#include "engine/Event.h"

namespace engine {

class Animator : public Component {
public:
    void SetBool(const std::string& name, bool value);
    bool GetBool(std::string_view name) const;
    Event<const std::string&, bool> OnBoolChanged;
    std::string TypeName() const override { return "Animator"; }

private:
    std::map<std::string, bool, std::less<>> _bools;
};

}  // namespace engine

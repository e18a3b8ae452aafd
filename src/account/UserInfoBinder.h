#pragma once
// What the sign-in screen needs of the profile screen: showing the signed-in user again after a
// sign-in. The profile's controller implements it; the sign-in screen finds it on the profile's
// "Canvas" without knowing the profile's own type.

namespace account {

class UserInfoBinder {
public:
    virtual void BindUserInfo() = 0;

protected:
    ~UserInfoBinder() = default;
};

}  // namespace account

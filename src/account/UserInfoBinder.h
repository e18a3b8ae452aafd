#pragma once
// What the profile screen offers other screens: showing the signed-in user again. The sign-in
// screen finds the component under the profile's "Canvas" that derives from this and calls it
// after a sign-in, so neither screen includes the other.

namespace account {

class UserInfoBinder {
public:
    virtual void BindUserInfo() = 0;

protected:
    ~UserInfoBinder() = default;
};

}  // namespace account

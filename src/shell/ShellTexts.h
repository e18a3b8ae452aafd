/*
 * Holds the fixed Chinese wording as string constants, so the code that builds the screens keeps
 * no literals of its own. TourBuilder reads the tour group: PracticeTexts returns the four step
 * texts, and Build puts the three short ones on the buttons. Being inline constexpr, each constant
 * has one definition however many files include the header.
 */
#pragma once
// The shell's user-facing texts: the two alerts, the practice tour and the two legal pages. They
// say what this app does and keeps, and nothing more.

namespace shell::Texts {

inline constexpr const char* TipTitle = "欢迎使用 Stepback";
// Adjacent literals are joined with nothing between them, so any break or space a reader should
// see has to be written inside the quotes.
inline constexpr const char* TipBody =
    "Stepback 是一面会“延时”的镜子：摄像头画面实时显示一次，几秒后再显示一次。"
    "先跟着示范视频做动作，再回头看自己刚才的动作，边练边改。";
inline constexpr const char* TipStart = "马上体验";
inline constexpr const char* TipClose = "不再提示";

inline constexpr const char* NewUserTitle = "欢迎加入";
inline constexpr const char* NewUserBody =
    "你的账号已创建。点赞、收藏、关注和“我的练习”列表会保存在你的账号里，换台设备登录也能看到。";
inline constexpr const char* NewUserStart = "开始练习";
inline constexpr const char* NewUserClose = "稍后再说";

// The practice screen tour, one text per step.
inline constexpr const char* TourDelay = "这里调节延时：每点一次多延后 10 秒，倒计时结束后显示延时画面。";
inline constexpr const char* TourVideo = "示范视频在这里播放，可以暂停、拖动进度、设置 A-B 循环和播放速度。";
inline constexpr const char* TourLayout = "切换画面布局，旋转或镜像画面，让摄像头画面和示范视频并排显示。";
inline constexpr const char* TourRecord = "选择录制方式后，倒计时 5 秒开始录制，结束后可以保存或删除。";
inline constexpr const char* TourNext = "下一步";
inline constexpr const char* TourPrev = "上一步";
// Replaces TourNext on the last card, where the button ends the tour.
inline constexpr const char* TourDone = "我知道了";

inline constexpr const char* UserAgreementTitle = "用户协议";
inline constexpr const char* UserAgreement =
    "欢迎使用 Stepback。\n\n"
    "1. Stepback 用于在家练习健身和舞蹈：显示摄像头的实时画面和延时画面，并播放示范视频或音乐。\n"
    "2. 不登录也可以练习；点赞、收藏、评论、私信、关注和反馈需要登录。登录时你设置的昵称和头像会显示给其他用户。\n"
    "3. 你发布的评论、私信和反馈由你负责，请勿发布违法、侵权或骚扰他人的内容。\n"
    "4. 示范视频仅供练习参考，请根据自身情况量力而行，练习时注意周围环境安全。\n"
    "5. 你可以随时在“我的”页面退出登录、注销账号或清除本机数据。";

inline constexpr const char* PrivacyPolicyTitle = "隐私政策";
// File and folder names are typed into this text, so renaming the storage does not update it.
inline constexpr const char* PrivacyPolicy =
    "Stepback 只保存练习所需的数据。\n\n"
    "保存在本机数据目录中：登录信息（User.json）、练习设置和音乐列表（AppData.json）、"
    "列表缓存、图片缓存（Documents 文件夹）、封面和导入的视频（File 文件夹），以及你保存的练习录像。\n\n"
    "发送到 Stepback 服务：登录时的昵称和头像，你的点赞、收藏、关注、评论、私信、反馈和“我的练习”列表，"
    "你主动上传的视频，以及使用远程摄像头时本机随机生成的设备标识。\n\n"
    "摄像头画面只在本机显示和录制；只有当你把另一台设备配对为远程摄像头时，画面才会在你的两台设备之间传输。\n\n"
    "在“我的”页面可以注销账号（删除服务上的账号数据）或清除本机数据。";

}  // namespace shell::Texts

#pragma once

// GameKit's objects as the GameCenter module sees them: plain properties as
// fields, behaviour as methods of the class's selector table (see
// Classes/Corva/ShellClassRegistry.h), found by selector name up the
// superclass chain. A caller asks whether a class responds to a selector
// before it sends it, and falls back to an older selector where GameKit has
// two; the signatures below are the contract between the caller and
// whichever classes are registered under the GameKit names (the local
// store's, or a test's).
//
// Completion handlers run on the main queue; an error is passed as a
// pointer, null for none.

#include "Classes/Corva/ShellClassRegistry.h"
#include "Platform/GameKit/GameKitStore.h"

#include <cstdint>
#include <functional>
#include <memory>
#include <string>
#include <vector>

namespace gamekit
{
struct Object : std::enable_shared_from_this<Object>
{
    explicit Object(const shell::ShellClass* objectClass) : isa(objectClass) {}
    virtual ~Object() = default;
    const shell::ShellClass* isa;
};
typedef std::shared_ptr<Object> Id;

struct Image
{
    // PNG bytes.
    std::string png;
};

struct Player : Object
{
    using Object::Object;
    std::string alias;
    std::string playerID;
    bool isFriend = false;
};

struct LocalPlayer : Player
{
    using Player::Player;
    bool isAuthenticated = false;
    bool isUnderage = false;
};

struct Achievement : Object
{
    using Object::Object;
    std::string identifier;
    double percentComplete = 0.0;
    bool hidden = false;
    int64_t lastReportedDate = 0;
    bool showsCompletionBanner = false;
    bool IsCompleted() const { return percentComplete >= 100.0; }
};

struct DescriptionObject : Object
{
    using Object::Object;
    std::string identifier;
    std::string title;
    std::string achievedDescription;
    std::string unachievedDescription;
    bool hidden = false;
    int32_t maximumPoints = 0;
};

// Reached through selectors where GameKit renamed them: the board by
// "leaderboardIdentifier" or "category", the player by "player" (then its
// "playerID") or the score's own "playerID".
struct Score : Object
{
    using Object::Object;
    int64_t value = 0;
    int64_t date = 0;
    std::string formattedValue;
    int32_t rank = 0;
    std::string board;
    std::shared_ptr<Player> player;
};

struct Range
{
    int64_t location = 1;
    int64_t length = 25;
};

// The board is reached through "identifier"/"setIdentifier:" or the older
// "category"/"setCategory:".
struct Leaderboard : Object
{
    using Object::Object;
    std::string board;
    int32_t timeScope = kTimeScopeAllTime;
    int32_t playerScope = 0;
    Range range;
    // Empty: every player.
    std::vector<std::string> playerIDs;
    std::shared_ptr<Score> localPlayerScore;
    uint32_t maxRange = 0;
    std::string title;
};

enum ViewState
{
    kViewStateLeaderboards = 0,
    kViewStateAchievements = 1,
};

// The board is set through "setLeaderboardIdentifier:" or the older
// "setLeaderboardCategory:".
struct GameCenterViewController : Object
{
    using Object::Object;
    // Its "gameCenterViewControllerDidFinish:" is sent when the screen is done.
    Id gameCenterDelegate;
    int32_t viewState = kViewStateLeaderboards;
    std::string board;
    int32_t leaderboardTimeScope = kTimeScopeAllTime;
};

typedef std::function<void(const Error*)> ErrorHandler;
typedef std::function<void(const std::vector<std::shared_ptr<Player>>&, const Error*)> PlayersHandler;
typedef std::function<void(const std::vector<std::string>&, const Error*)> IdentifiersHandler;
typedef std::function<void(std::shared_ptr<const Image>, const Error*)> ImageHandler;
typedef std::function<void(const std::vector<std::shared_ptr<DescriptionObject>>&, const Error*)> DescriptionsHandler;
typedef std::function<void(const std::vector<std::shared_ptr<Achievement>>&, const Error*)> AchievementsHandler;
typedef std::function<void(const std::vector<std::shared_ptr<Score>>&, const Error*)> ScoresHandler;
typedef std::function<void(Id viewController, const Error*)> AuthenticateHandler;

// The selectors' signatures. Class methods take the class, instance methods
// the receiver.
namespace sig
{
typedef Id (*Alloc)(const shell::ShellClass*);
typedef Id (*Init)(Object&);
typedef Id (*InitWithString)(Object&, const std::string&);
typedef Id (*InitWithPlayers)(Object&, const std::vector<std::shared_ptr<Player>>&);
typedef Id (*InitWithPlayerIDs)(Object&, const std::vector<std::string>&);
typedef std::shared_ptr<LocalPlayer> (*LocalPlayerGetter)(const shell::ShellClass*);
typedef void (*SetAuthenticateHandler)(Object&, AuthenticateHandler);
typedef void (*WithErrorHandler)(Object&, ErrorHandler);
typedef void (*ClassWithErrorHandler)(const shell::ShellClass*, ErrorHandler);
typedef void (*LoadFriendPlayers)(Object&, PlayersHandler);
typedef void (*LoadFriends)(Object&, IdentifiersHandler);
typedef void (*LoadPlayersForIdentifiers)(const shell::ShellClass*, const std::vector<std::string>&, PlayersHandler);
typedef void (*LoadPhotoForSize)(Object&, int32_t, ImageHandler);
typedef void (*LoadDescriptions)(const shell::ShellClass*, DescriptionsHandler);
typedef void (*LoadImage)(Object&, ImageHandler);
typedef void (*LoadAchievements)(const shell::ShellClass*, AchievementsHandler);
typedef void (*ReportAchievements)(const shell::ShellClass*, const std::vector<std::shared_ptr<Achievement>>&,
                                   ErrorHandler);
typedef void (*ReportScores)(const shell::ShellClass*, const std::vector<std::shared_ptr<Score>>&, ErrorHandler);
typedef std::string (*StringGetter)(Object&);
typedef void (*StringSetter)(Object&, const std::string&);
typedef std::shared_ptr<Player> (*PlayerGetter)(Object&);
typedef bool (*BoolGetter)(Object&);
typedef void (*LoadScores)(Object&, ScoresHandler);
typedef void (*ViewDidAppear)(Object&, bool animated);
typedef void (*DidFinish)(Object& delegate, Object& viewController);
} // namespace sig

// One address per signature type: a table entry's tag.
template <class Signature> inline constexpr char kSignatureTag = 0;

template <class Signature> shell::ShellMethod Method(const char* selector, shell::ShellMethodKind kind, Signature f)
{
    return {selector, kind, reinterpret_cast<shell::ShellImplementation>(f), &kSignatureTag<Signature>};
}
template <class Signature> shell::ShellMethod InstanceMethod(const char* selector, Signature f)
{
    return Method(selector, shell::ShellMethodKind::kInstance, f);
}
template <class Signature> shell::ShellMethod ClassMethod(const char* selector, Signature f)
{
    return Method(selector, shell::ShellMethodKind::kClass, f);
}
inline constexpr shell::ShellMethod kEndOfMethods = {nullptr, shell::ShellMethodKind::kInstance, nullptr, nullptr};

// The implementation of selector, or null when the class (or its
// superclasses) has none of that signature.
template <class Signature>
Signature Find(const shell::ShellClass* objectClass, const char* selector, shell::ShellMethodKind kind)
{
    const shell::ShellMethod* method = shell::ShellClassFindMethod(objectClass, selector, kind);
    if (method == nullptr || method->signature != &kSignatureTag<Signature>)
        return nullptr;
    return reinterpret_cast<Signature>(method->implementation);
}
template <class Signature> Signature FindInstanceMethod(const Object& object, const char* selector)
{
    return Find<Signature>(object.isa, selector, shell::ShellMethodKind::kInstance);
}
template <class Signature> Signature FindClassMethod(const shell::ShellClass* objectClass, const char* selector)
{
    return Find<Signature>(objectClass, selector, shell::ShellMethodKind::kClass);
}
inline bool RespondsToSelector(const Object& object, const char* selector)
{
    return shell::ShellClassRespondsToSelector(object.isa, selector, shell::ShellMethodKind::kInstance);
}
inline bool ClassRespondsToSelector(const shell::ShellClass* objectClass, const char* selector)
{
    return shell::ShellClassRespondsToSelector(objectClass, selector, shell::ShellMethodKind::kClass);
}
// [[objectClass alloc] init...]: alloc, then the initialiser of that
// signature; null when either is missing or the initialiser refuses.
template <class Signature, class... Arguments>
Id AllocInit(const shell::ShellClass* objectClass, const char* initialiser, Arguments&&... arguments)
{
    sig::Alloc alloc = FindClassMethod<sig::Alloc>(objectClass, "alloc");
    if (alloc == nullptr)
        return nullptr;
    Id object = alloc(objectClass);
    if (!object)
        return nullptr;
    Signature init = FindInstanceMethod<Signature>(*object, initialiser);
    return init != nullptr ? init(*object, std::forward<Arguments>(arguments)...) : nullptr;
}
} // namespace gamekit

#pragma once
// Message threads and their replies. Read state is kept per person: a thread is read by a person
// when that person's last reading time is not older than the thread's last change. Reading a
// thread's replies marks it read for the reader; writing a reply marks it read for the writer.
// Only the two people of a thread (its creator and receiver) may read or answer it.

#include <cstdint>
#include <string>
#include <string_view>
#include <vector>

#include "server/Database.h"
#include "server/Outcome.h"
#include "service/Message.h"
#include "service/Reply.h"

namespace server {

class Catalogue;

class Inbox {
public:
    explicit Inbox(Database& db) : _db(db) {}

    // A new thread; answers its id. Runs inside the caller's transaction when there is one.
    Outcome<std::string> Create(service::MessageType type, std::string_view title, std::string_view content,
                                std::string_view creatorId, std::string_view receiverId, int64_t nowMs);
    // The person's threads, last changed first, with IsRead and LastTimeRead for that person.
    std::vector<service::Message> Threads(std::string_view userId, const Catalogue& addresses);
    bool HasUnread(std::string_view userId);
    // Marks the person's System and Task threads read: they open no thread, so the inbox row is
    // all there is to them, and a listing that showed them is their reading. Without this a new
    // person's welcome notes would keep the new-message marker lit for good.
    bool MarkNoticesSeen(std::string_view userId, int64_t nowMs);
    // The replies in the order written; marks the thread read for the reader. 404 for an unknown
    // thread, 403 for a reader who is not one of its two people.
    Outcome<std::vector<service::Reply>> Replies(std::string_view messageId, std::string_view readerId, int64_t nowMs);
    Outcome<std::string> Reply(std::string_view messageId, std::string_view writerId, std::string_view content,
                               int64_t nowMs);
    // A Custom thread from one person to another; answers its id.
    Outcome<std::string> Direct(std::string_view creatorId, std::string_view receiverId, std::string_view content,
                                int64_t nowMs);
    // A Feedback thread to the service's account `systemUserId`, answered at once by `thanks` from
    // that account, so the writer finds one new reply in it. Answers the thread id.
    Outcome<std::string> Feedback(std::string_view creatorId, std::string_view content, std::string_view systemUserId,
                                  std::string_view thanks, int64_t nowMs);

    // The title of a thread made from its first entry: its first 30 characters.
    static std::string Excerpt(std::string_view content);

private:
    Outcome<Done> CheckParticipant(std::string_view messageId, std::string_view userId);
    bool MarkRead(std::string_view messageId, std::string_view userId, int64_t nowMs);
    // Stores a reply and moves the thread's last change; inside the caller's transaction.
    Outcome<std::string> InsertReply(std::string_view messageId, std::string_view writerId, std::string_view content,
                                     int64_t nowMs);

    Database& _db;
};

}  // namespace server

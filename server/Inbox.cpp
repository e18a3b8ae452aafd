/*
 * Keeps message threads, their replies and each user's reading times in database tables reached
 * through _db. A thread is unread for a participant while that user has no row in message_reads or
 * its read_ms lies before the thread's updated_ms; the listing, the unread check and the marking
 * calls all rest on that comparison. Create and InsertReply do the raw writes and open no
 * transaction themselves. Reply, Direct and Feedback wrap them in one, so a thread, its reply and
 * the reading times are committed together.
 */
#include "server/Inbox.h"

#include "server/Catalogue.h"
#include "server/Secrets.h"

namespace server {
namespace {

service::DateTime Utc(int64_t ms) { return service::DateTime::FromUnixMilliseconds(ms, service::DateTimeKind::Utc); }

}  // namespace

// Makes two writes, the message row and the creator's reading time, so a caller needs a
// transaction around it to avoid keeping the first without the second. Both created_ms and
// updated_ms come from ?7 and start equal. The receiver gets no reading row here, which is what
// makes the new thread unread for them.
Outcome<std::string> Inbox::Create(service::MessageType type, std::string_view title, std::string_view content,
                                   std::string_view creatorId, std::string_view receiverId, int64_t nowMs) {
    const std::string id = Secrets::NewId();
    auto insert = _db.Query(
        "INSERT INTO messages (id, type, title, content, creator_id, receiver_id, created_ms, updated_ms) "
        "VALUES (?1, ?2, ?3, ?4, ?5, ?6, ?7, ?7)");
    insert->Bind(1, id).Bind(2, static_cast<int64_t>(type)).Bind(3, title).Bind(4, content).Bind(5, creatorId)
        .Bind(6, receiverId).Bind(7, nowMs);
    if (!insert->Run()) return Unavailable("cannot store the message: " + insert->Error());
    // The one who writes a thread has read it.
    if (!MarkRead(id, creatorId, nowMs)) return Unavailable("cannot store the message");
    return id;
}

// Lists the threads the user created or received, latest change first, with rowid deciding between
// equal times. The inner joins leave out a thread whose creator or receiver has no users row,
// while the left join keeps threads this user has never read.
std::vector<service::Message> Inbox::Threads(std::string_view userId, const Catalogue& addresses) {
    auto query = _db.Query(
        "SELECT m.id, m.title, m.content, m.type, c.id, c.name, c.image, r.id, r.name, r.image, "
        "m.created_ms, m.updated_ms, rd.read_ms FROM messages m "
        "JOIN users c ON c.id = m.creator_id JOIN users r ON r.id = m.receiver_id "
        "LEFT JOIN message_reads rd ON rd.message_id = m.id AND rd.user_id = ?1 "
        "WHERE m.creator_id = ?1 OR m.receiver_id = ?1 ORDER BY m.updated_ms DESC, m.rowid DESC");
    query->Bind(1, userId);
    std::vector<service::Message> threads;
    while (query->Step()) {
        service::Message message;
        message.Id = query->ColumnOptionalText(0);
        message.Title = query->ColumnOptionalText(1);
        message.Content = query->ColumnOptionalText(2);
        message.Type = static_cast<service::MessageType>(query->ColumnInt(3));
        message.Creator = service::UserBasicInfo{query->ColumnOptionalText(4), query->ColumnOptionalText(5),
                                                 addresses.Address(query->ColumnOptionalText(6))};
        message.Receiver = service::UserBasicInfo{query->ColumnOptionalText(7), query->ColumnOptionalText(8),
                                                  addresses.Address(query->ColumnOptionalText(9))};
        message.CreatedOn = Utc(query->ColumnInt(10));
        message.LastUpdated = Utc(query->ColumnInt(11));
        // Without a reading row both fields keep their defaults. Equality counts as read: with
        // updated_ms 1000, a read_ms of 1000 is read and 999 is not.
        if (!query->ColumnIsNull(12)) {
            message.LastTimeRead = Utc(query->ColumnInt(12));
            message.IsRead = query->ColumnInt(12) >= query->ColumnInt(11);
        }
        threads.push_back(std::move(message));
    }
    return threads;
}

// The NULL test is needed beside the comparison, because in SQL a NULL read_ms compared with
// updated_ms is not true and a never-opened thread would be missed. One matching row is enough to
// answer.
bool Inbox::HasUnread(std::string_view userId) {
    auto query = _db.Query(
        "SELECT 1 FROM messages m LEFT JOIN message_reads rd ON rd.message_id = m.id AND rd.user_id = ?1 "
        "WHERE (m.creator_id = ?1 OR m.receiver_id = ?1) AND (rd.read_ms IS NULL OR rd.read_ms < m.updated_ms) "
        "LIMIT 1");
    query->Bind(1, userId);
    return query->Step();
}

// Tells an unknown thread (NotFound) from one that belongs to others (403). Replies and Reply call
// it before they touch anything, as InsertReply and MarkRead do not check who is asking.
Outcome<Done> Inbox::CheckParticipant(std::string_view messageId, std::string_view userId) {
    auto query = _db.Query("SELECT creator_id, receiver_id FROM messages WHERE id = ?1");
    query->Bind(1, messageId);
    if (!query->Step()) return NotFound("unknown message");
    if (query->ColumnText(0) != userId && query->ColumnText(1) != userId)
        return Refusal{403, "this message thread is not yours"};
    return Done{};
}

// Marks every System and Task thread the user received in a single statement; other types stay as
// they are and must be opened to count as read. Taking the larger of the given time and updated_ms
// covers notices stamped later than nowMs.
bool Inbox::MarkNoticesSeen(std::string_view userId, int64_t nowMs) {
    auto query = _db.Query(
        "INSERT INTO message_reads (message_id, user_id, read_ms) "
        "SELECT m.id, ?1, MAX(?2, m.updated_ms) FROM messages m "
        "WHERE m.receiver_id = ?1 AND m.type IN (?3, ?4) "
        "ON CONFLICT (message_id, user_id) DO UPDATE SET read_ms = MAX(message_reads.read_ms, excluded.read_ms)");
    query->Bind(1, userId).Bind(2, nowMs)
        .Bind(3, static_cast<int64_t>(service::MessageType::System))
        .Bind(4, static_cast<int64_t>(service::MessageType::Task));
    return query->Run();
}

// Whoever reads a thread has seen it up to its last change, even when that change carries a time
// later than the reader's clock (the service's own answer to feedback is stamped just after it).
bool Inbox::MarkRead(std::string_view messageId, std::string_view userId, int64_t nowMs) {
    // With nowMs 1000 and updated_ms 1001 the stored time is 1001, so the thread counts as read.
    // On conflict the larger time wins, so a late call with an older clock cannot turn a read
    // thread unread. The message must exist, since otherwise the subquery and the whole MAX are
    // NULL.
    auto query = _db.Query(
        "INSERT INTO message_reads (message_id, user_id, read_ms) "
        "VALUES (?1, ?2, MAX(?3, (SELECT updated_ms FROM messages WHERE id = ?1))) "
        "ON CONFLICT (message_id, user_id) DO UPDATE SET read_ms = MAX(message_reads.read_ms, excluded.read_ms)");
    query->Bind(1, messageId).Bind(2, userId).Bind(3, nowMs);
    return query->Run();
}

// Reading has a side effect: a successful call also marks the thread read for the reader. A thread
// without replies gives an empty list, not a failure.
Outcome<std::vector<service::Reply>> Inbox::Replies(std::string_view messageId, std::string_view readerId,
                                                    int64_t nowMs) {
    if (auto check = CheckParticipant(messageId, readerId); !check.Ok()) return check.Failure();
    std::vector<service::Reply> replies;
    {
        auto query = _db.Query(
            "SELECT id, content, creator_id, created_ms FROM replies WHERE message_id = ?1 "
            "ORDER BY created_ms, rowid");
        query->Bind(1, messageId);
        while (query->Step()) {
            replies.push_back({query->ColumnOptionalText(0), query->ColumnOptionalText(1),
                               query->ColumnOptionalText(2), Utc(query->ColumnInt(3))});
        }
    }
    if (!MarkRead(messageId, readerId, nowMs)) return Unavailable("cannot store the reading time");
    return replies;
}

// Expects the caller to have opened a transaction and settled that the writer may post, since it
// makes three writes and checks neither.
Outcome<std::string> Inbox::InsertReply(std::string_view messageId, std::string_view writerId,
                                        std::string_view content, int64_t nowMs) {
    const std::string id = Secrets::NewId();
    auto insert = _db.Query(
        "INSERT INTO replies (id, message_id, creator_id, content, created_ms) VALUES (?1, ?2, ?3, ?4, ?5)");
    insert->Bind(1, id).Bind(2, messageId).Bind(3, writerId).Bind(4, content).Bind(5, nowMs);
    if (!insert->Run()) return Unavailable("cannot store the reply: " + insert->Error());
    // Moving updated_ms forward is what makes the thread unread for the other side and lifts it in
    // Threads. MAX keeps it from going back: 1001 stays 1001 when nowMs is 1000.
    auto touch = _db.Query("UPDATE messages SET updated_ms = MAX(updated_ms, ?2) WHERE id = ?1");
    touch->Bind(1, messageId).Bind(2, nowMs);
    if (!touch->Run() || !MarkRead(messageId, writerId, nowMs)) return Unavailable("cannot store the reply");
    return id;
}

Outcome<std::string> Inbox::Reply(std::string_view messageId, std::string_view writerId, std::string_view content,
                                  int64_t nowMs) {
    // The transaction starts before the participant check, so check and writes belong together; an
    // early return leaves before Commit.
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    if (auto check = CheckParticipant(messageId, writerId); !check.Ok()) return check.Failure();
    auto id = InsertReply(messageId, writerId, content, nowMs);
    if (!id.Ok()) return id;
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the reply");
    return id;
}

Outcome<std::string> Inbox::Direct(std::string_view creatorId, std::string_view receiverId,
                                   std::string_view content, int64_t nowMs) {
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    {
        auto receiver = _db.Query("SELECT 1 FROM users WHERE id = ?1");
        receiver->Bind(1, receiverId);
        if (!receiver->Step()) return NotFound("unknown receiver");
    }
    if (receiverId == creatorId) return Invalid("ReceiverId: a message to oneself is not sent");
    auto id = Create(service::MessageType::Custom, Excerpt(content), content, creatorId, receiverId, nowMs);
    if (!id.Ok()) return id;
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the message");
    return id;
}

// Traced with nowMs 1000: Create sets updated_ms and the creator's read_ms to 1000, then
// InsertReply moves updated_ms to 1001. As 1000 < 1001, HasUnread reports the thank-you to the
// creator. The system user needs a users row, or Threads will not list the thread.
Outcome<std::string> Inbox::Feedback(std::string_view creatorId, std::string_view content,
                                     std::string_view systemUserId, std::string_view thanks, int64_t nowMs) {
    Transaction transaction(_db);
    if (!transaction.Started()) return Unavailable("the database is busy; try again");
    auto id = Create(service::MessageType::Feedback, "意见反馈", content, creatorId, systemUserId, nowMs);
    if (!id.Ok()) return id;
    // One millisecond later than the writer's own reading time, so the answer counts as new.
    if (auto reply = InsertReply(id.Value(), systemUserId, thanks, nowMs + 1); !reply.Ok())
        return reply.Failure();
    if (!transaction.Commit().Ok()) return Unavailable("cannot store the feedback");
    return id;
}

std::string Inbox::Excerpt(std::string_view content) {
    // The first 30 characters, cut at a UTF-8 character boundary.
    size_t characters = 0;
    size_t end = 0;
    while (end < content.size() && characters < 30) {
        // Steps over one lead byte, then over its continuation bytes (binary 10xxxxxx). For 31
        // three-byte characters, 93 bytes, end stops at 90.
        ++end;
        while (end < content.size() && (static_cast<unsigned char>(content[end]) & 0xC0) == 0x80) ++end;
        ++characters;
    }
    std::string excerpt(content.substr(0, end));
    // The mark is added only when something was cut, so exactly 30 characters come back unchanged
    // and a cut title has 31.
    if (end < content.size()) excerpt += "…";
    return excerpt;
}

}  // namespace server

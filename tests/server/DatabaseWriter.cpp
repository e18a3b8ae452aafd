// A child process for the durability test: writes to the service's database through the same
// code the handlers use (a comment and the creator's Comment message in one transaction, then a
// like toggle) as fast as it can, until it is killed.

#include <cstdio>
#include <string>

#include "server/Catalogue.h"
#include "server/Database.h"

int main(int argc, char** argv) {
    if (argc != 2) {
        std::fprintf(stderr, "usage: %s DATABASE\n", argv[0]);
        return 2;
    }
    auto db = server::Database::Open(argv[1]);
    if (!db.Ok()) {
        std::fprintf(stderr, "%s\n", db.Error().c_str());
        return 1;
    }
    server::Catalogue catalogue(*db.Value(), "https://localhost");
    for (int64_t n = 1;; ++n) {
        auto comment = catalogue.AddComment("v", "w", "comment " + std::to_string(n), n);
        if (!comment.Ok()) {
            std::fprintf(stderr, "%s\n", comment.Failure().Message.c_str());
            return 1;
        }
        if (!catalogue.SetRelation(server::VideoRelation::Like, "w", "v", n % 2 == 1, n).Ok()) return 1;
    }
}

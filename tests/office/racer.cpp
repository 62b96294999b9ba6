// The colleague who races the programs: watches the shared folder (inotify) and, the moment a
// program makes the lock of a copy (<name>.part<8 hex>.lock) or the copy itself, plants a dangling
// link under the copy's name, pointing at a file of the target folder. Runs until killed; says
// WATCHING on standard output once the watch is in place, and PLANTED <name> for each link.
//   office_racer <shared folder> <target folder>
#include <cerrno>
#include <cstdio>
#include <cstring>
#include <regex>
#include <string>
#include <sys/inotify.h>
#include <unistd.h>

int main(int argc, char** argv)
{
    if (argc != 3) {
        std::fprintf(stderr, "usage: office_racer <shared folder> <target folder>\n");
        return 2;
    }
    const std::string folder = argv[1], target = argv[2];
    const int fd = inotify_init1(IN_CLOEXEC);
    if (fd < 0 || inotify_add_watch(fd, folder.c_str(), IN_CREATE | IN_MOVED_TO) < 0) {
        std::perror("inotify");
        return 1;
    }
    std::printf("WATCHING\n");
    std::fflush(stdout);
    static const std::regex copy("^(.+\\.part[0-9a-f]{8})(\\.lock|-journal|-wal|-shm)?$");
    alignas(inotify_event) char buf[65536];
    for (;;) {
        const ssize_t n = read(fd, buf, sizeof buf);
        if (n < 0 && errno == EINTR)
            continue;
        if (n <= 0)
            return 1;
        for (char* p = buf; p < buf + n;) {
            const auto* e = reinterpret_cast<const inotify_event*>(p);
            p += sizeof(inotify_event) + e->len;
            std::smatch m;
            const std::string name = e->len ? e->name : "";
            if (!std::regex_match(name, m, copy))
                continue;
            const std::string linkName = folder + "/" + m[1].str();
            const std::string to = target + "/raced-" + m[1].str();
            if (symlink(to.c_str(), linkName.c_str()) == 0) {
                std::printf("PLANTED %s\n", m[1].str().c_str());
                std::fflush(stdout);
            }
        }
    }
}

#include "app/plateforme/octets.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

std::string_view SourceFd::suivants() {
    // On a terminal, read() returns 0 for a Ctrl-D and would wait again afterwards: the end of
    // input is final.
    if (fini_) return {};
    for (;;) {
        const ssize_t lus = ::read(fd_, tampon_.data(), tampon_.size());
        if (lus > 0) return {tampon_.data(), static_cast<std::size_t>(lus)};
        if (lus < 0 && errno == EINTR) continue;
        fini_ = true;  // a read error counts as the end of input
        return {};
    }
}

std::string_view SourceMemoire::suivants() {
    const std::string_view octets = octets_;
    octets_ = {};
    return octets;
}

void PuitsFd::ecrire(std::string_view octets) {
    if (erreur_ != 0) return;
    while (!octets.empty()) {
        const ssize_t ecrits = ::write(fd_, octets.data(), octets.size());
        if (ecrits < 0) {
            if (errno == EINTR) continue;
            erreur_ = errno;
            return;
        }
        octets.remove_prefix(static_cast<std::size_t>(ecrits));
    }
}

void occuperFluxFermes() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened the other way round, so that reading or writing it fails as on a closed stream.
        (void)open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

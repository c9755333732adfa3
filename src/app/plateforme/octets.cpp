#include "app/plateforme/octets.hpp"

#include <fcntl.h>
#include <unistd.h>

#include <cerrno>
#include <cstddef>

std::string_view SourceFd::suivants() {
    // On a terminal, read() returns 0 for a Ctrl-D and would wait again afterwards: the end of
    // input is final.
    if (fini_) return {};
    const long lus = lireFd(fd_, tampon_.data(), tampon_.size());
    if (lus > 0) return {tampon_.data(), static_cast<std::size_t>(lus)};
    fini_ = true;  // a read error counts as the end of input
    return {};
}

std::string_view SourceMemoire::suivants() {
    const std::string_view octets = octets_;
    octets_ = {};
    return octets;
}

void PuitsFd::ecrire(std::string_view octets) {
    if (erreur_ == 0) erreur_ = ecrireFd(fd_, octets);
}

long lireFd(int fd, char* tampon, std::size_t taille) {
    for (;;) {
        const ssize_t lus = ::read(fd, tampon, taille);
        if (lus >= 0 || errno != EINTR) return static_cast<long>(lus);
    }
}

int ecrireFd(int fd, std::string_view octets) {
    while (!octets.empty()) {
        const ssize_t ecrits = ::write(fd, octets.data(), octets.size());
        if (ecrits < 0) {
            if (errno == EINTR) continue;
            return errno;
        }
        octets.remove_prefix(static_cast<std::size_t>(ecrits));
    }
    return 0;
}

void occuperFluxFermes() {
    for (const int fd : {STDIN_FILENO, STDOUT_FILENO, STDERR_FILENO}) {
        if (fcntl(fd, F_GETFD) != -1 || errno != EBADF) continue;
        // Opened the other way round, so that reading or writing it fails as on a closed stream.
        (void)open("/dev/null", fd == STDIN_FILENO ? O_WRONLY : O_RDONLY);
    }
}

// Runs one command with its standard input and output on files, in a given folder, and prints
// its wall time in seconds and its peak resident memory in KB. Started from this small
// program, the child's memory figure is its own, not that of a large parent it was forked from.
#include <fcntl.h>
#include <sys/resource.h>
#include <sys/wait.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>

int main(int argc, char** argv) {
    if (argc < 5) {
        std::fprintf(stderr, "usage : chronometre ENTREE SORTIE DOSSIER COMMANDE [ARGS...]\n");
        return 2;
    }
    const auto debut = std::chrono::steady_clock::now();
    const pid_t pid = fork();
    if (pid == 0) {
        const int entree = open(argv[1], O_RDONLY);
        const int sortie = open(argv[2], O_WRONLY | O_CREAT | O_TRUNC, 0644);
        const int nul = open("/dev/null", O_WRONLY);
        if (entree < 0 || sortie < 0 || nul < 0 || chdir(argv[3]) != 0) _exit(126);
        dup2(entree, STDIN_FILENO);
        dup2(sortie, STDOUT_FILENO);
        dup2(nul, STDERR_FILENO);
        execv(argv[4], argv + 4);
        _exit(127);
    }
    int statut = 0;
    struct rusage usage {};
    if (wait4(pid, &statut, 0, &usage) < 0) return 1;
    const std::chrono::duration<double> duree = std::chrono::steady_clock::now() - debut;
    std::printf("%.6f %ld\n", duree.count(), usage.ru_maxrss);
    return WIFEXITED(statut) ? WEXITSTATUS(statut) : 1;
}

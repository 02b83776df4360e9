/* What the file system itself allows for complete-or-absent files: COUNT times, create a
 * temporary file, write PICTURE's bytes, close it and rename it to DIR/NNNNN.bmp. No drawing,
 * no checks beyond the system calls' own; the floor that a batch of pictures is measured
 * against. Usage: fs_loop COUNT PICTURE DIR */
#define _POSIX_C_SOURCE 200809L
#include <fcntl.h>
#include <stdio.h>
#include <stdlib.h>
#include <sys/stat.h>
#include <unistd.h>

int main(int argc, char **argv) {
    if (argc != 4) {
        fprintf(stderr, "usage: fs_loop COUNT PICTURE DIR\n");
        return 64;
    }
    long count = strtol(argv[1], NULL, 10);
    FILE *in = fopen(argv[2], "rb");
    if (!in) {
        perror(argv[2]);
        return 66;
    }
    static char picture[1 << 20];
    size_t size = fread(picture, 1, sizeof picture, in);
    fclose(in);
    char temp[4096], name[4096];
    for (long i = 1; i <= count; ++i) {
        snprintf(temp, sizeof temp, "%s/.%05ld.tmp", argv[3], i);
        snprintf(name, sizeof name, "%s/%05ld.bmp", argv[3], i);
        int fd = open(temp, O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0666);
        if (fd < 0 || write(fd, picture, size) != (ssize_t)size || close(fd) != 0 ||
            rename(temp, name) != 0) {
            perror(name);
            return 74;
        }
    }
    return 0;
}

/* Labels a second that a program drawing in memory gets: EAN-13 symbols with the text line,
 * drawn by libbarpic or by libzint on THREADS threads at once, JOBS in all, each thread its own
 * numbers. Prints the labels a second of the best of ROUNDS rounds.
 * Usage: lib_draw barpic|zint bmp|png THREADS JOBS [ROUNDS]
 * libzint hands back a raster (ZBarcode_Buffer); its "bmp" is that raster, its "png" the raster
 * encoded by libpng as barpic encodes its own (1-bit greyscale), the work a caller of libzint
 * does to get PNG bytes in memory. */
#include <barpic.h>
#include <png.h>
#include <zint.h>

#include <pthread.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>
#include <time.h>

static int use_zint, want_png, per_thread;
static volatile size_t sink;

struct grow {
    unsigned char *bytes;
    size_t size, room;
};

static void append(png_structp png, png_bytep data, png_size_t size) {
    struct grow *g = png_get_io_ptr(png);
    if (g->size + size > g->room) {
        g->room = (g->size + size) * 2;
        g->bytes = realloc(g->bytes, g->room);
        if (!g->bytes)
            abort();
    }
    memcpy(g->bytes + g->size, data, size);
    g->size += size;
}

static void flush(png_structp png) { (void)png; }

/* zint's raster (RGB, one byte a channel) as a 1-bit greyscale PNG in memory. */
static size_t zint_png(const struct zint_symbol *s) {
    struct grow out = {0};
    png_structp png = png_create_write_struct(PNG_LIBPNG_VER_STRING, NULL, NULL, NULL);
    png_infop info = png_create_info_struct(png);
    if (setjmp(png_jmpbuf(png)))
        abort();
    png_set_write_fn(png, &out, append, flush);
    png_set_IHDR(png, info, (png_uint_32)s->bitmap_width, (png_uint_32)s->bitmap_height, 1,
                 PNG_COLOR_TYPE_GRAY, PNG_INTERLACE_NONE, PNG_COMPRESSION_TYPE_DEFAULT,
                 PNG_FILTER_TYPE_DEFAULT);
    png_write_info(png, info);
    png_byte row[4096];
    for (int y = 0; y < s->bitmap_height; ++y) {
        memset(row, 0, sizeof row);
        const unsigned char *rgb = s->bitmap + (size_t)y * (size_t)s->bitmap_width * 3;
        for (int x = 0; x < s->bitmap_width && x / 8 < (int)sizeof row; ++x)
            if (rgb[3 * x] != 0)
                row[x / 8] |= (png_byte)(0x80 >> (x & 7));
        png_write_row(png, row);
    }
    png_write_end(png, NULL);
    png_destroy_write_struct(&png, &info);
    free(out.bytes);
    return out.size;
}

static void *draw(void *arg) {
    const long first = (long)(size_t)arg;
    char data[32];
    size_t bytes = 0;
    for (long i = 0; i < per_thread; ++i) {
        snprintf(data, sizeof data, "%012lld", 490000000000LL + first + i);
        if (use_zint) {
            struct zint_symbol *s = ZBarcode_Create();
            s->symbology = BARCODE_EANX;
            if (ZBarcode_Encode(s, (unsigned char *)data, 0) >= ZINT_ERROR ||
                ZBarcode_Buffer(s, 0) >= ZINT_ERROR)
                abort();
            bytes += want_png ? zint_png(s) : (size_t)s->bitmap_width * (size_t)s->bitmap_height;
            ZBarcode_Delete(s);
        } else {
            barpic_job *job = barpic_job_new();
            size_t size = 0;
            if (!job || barpic_job_set(job, "code", "jan") || barpic_job_set(job, "data", data) ||
                barpic_job_set(job, "format", want_png ? "png" : "bmp") || barpic_job_draw(job) ||
                !barpic_job_picture(job, &size))
                abort();
            bytes += size;
            barpic_job_free(job);
        }
    }
    sink += bytes;
    return NULL;
}

int main(int argc, char **argv) {
    if (argc < 5) {
        fprintf(stderr, "usage: lib_draw barpic|zint bmp|png THREADS JOBS [ROUNDS]\n");
        return 64;
    }
    use_zint = strcmp(argv[1], "zint") == 0;
    want_png = strcmp(argv[2], "png") == 0;
    const int threads = atoi(argv[3]);
    const long jobs = atol(argv[4]);
    const int rounds = argc > 5 ? atoi(argv[5]) : 3;
    if (threads < 1 || threads > 64 || jobs < threads || rounds < 1)
        return 64;
    per_thread = (int)(jobs / threads);
    double best = 0;
    for (int r = 0; r < rounds; ++r) {
        pthread_t t[64];
        struct timespec a, b;
        clock_gettime(CLOCK_MONOTONIC, &a);
        for (int i = 0; i < threads; ++i)
            pthread_create(&t[i], NULL, draw, (void *)(size_t)((long)i * per_thread));
        for (int i = 0; i < threads; ++i)
            pthread_join(t[i], NULL);
        clock_gettime(CLOCK_MONOTONIC, &b);
        const double s = (double)(b.tv_sec - a.tv_sec) + (double)(b.tv_nsec - a.tv_nsec) * 1e-9;
        const double rate = (double)per_thread * threads / s;
        if (rate > best)
            best = rate;
    }
    printf("%.0f\n", best);
    return 0;
}

/* barpic.h: barcode pictures from a program, without a process or a file.
 *
 * A job is what one `barpic --code TYPE --data DATA ...` command line describes. Its options are
 * the command line's long options, by name and with the same values, rules and diagnostics; a
 * draw gives the bytes that `barpic ... -o -` writes, and the status it exits with.
 *
 *     barpic_job *job = barpic_job_new();
 *     barpic_job_set(job, "code", "jan");
 *     barpic_job_set(job, "data", "490123456789");
 *     barpic_job_set(job, "format", "png");
 *     if (barpic_job_draw(job) == BARPIC_OK) {
 *         size_t size;
 *         const unsigned char *png = barpic_job_picture(job, &size);
 *         ...
 *     } else {
 *         fprintf(stderr, "%s\n", barpic_job_error(job));
 *     }
 *     barpic_job_free(job);
 *
 * Statuses are the command line's exit statuses (sysexits.h), named below: BARPIC_OK (0) done,
 * BARPIC_E_USAGE (64) a bad option, BARPIC_E_DATA (65) data or a value that cannot be drawn
 * (unknown code type, picture too large, data refused by "strict"), BARPIC_E_UNAVAILABLE (69)
 * no font for the text line, BARPIC_E_INTERNAL (70) an internal error or no memory.
 *
 * Threads: every function may be called from several threads at once on different jobs; a job
 * is used by one thread at a time. Jobs share no state while they draw: each takes a text
 * renderer (the font and the glyphs drawn so far) that no other job is using, from a pool that
 * holds as many as were ever drawn at once and lives until the process ends. The library writes no
 * file: the per-user text cache is read when current, never written, and fontconfig's caches
 * likewise (font folders without a current one are scanned, and no cache is written). Nothing
 * is printed but fontconfig's own warnings of a configuration file that it cannot parse.
 *
 * Strings that a job returns stay valid until the next barpic_job_set, barpic_job_set_data,
 * barpic_job_draw or barpic_job_free of that job. A NULL job is a caller's fault that the library
 * survives: a set or draw on it returns 64, barpic_job_error gives "barpic: no job (NULL)", and
 * the other calls give NULL, 0 or "".
 */
#ifndef BARPIC_H
#define BARPIC_H

#include <stddef.h>

#if defined(_WIN32)
#if defined(BARPIC_BUILDING)
#define BARPIC_API __declspec(dllexport)
#else
#define BARPIC_API __declspec(dllimport)
#endif
#elif defined(__GNUC__)
#define BARPIC_API __attribute__((visibility("default")))
#else
#define BARPIC_API
#endif

/* The version of this header, which the library's barpic_version() gives at run time: a
 * program built against 0.3 may check that it runs with a library of the same major version.
 * BARPIC_VERSION_NUMBER is 10000 * major + 100 * minor + patch, for #if. Within a major version
 * (the SONAME, libbarpic.so.0) calls and statuses are only added, never changed. */
#define BARPIC_VERSION_MAJOR 0
#define BARPIC_VERSION_MINOR 3
#define BARPIC_VERSION_PATCH 0
#define BARPIC_VERSION_STRING "0.3.0"
#define BARPIC_VERSION_NUMBER                                                                      \
    (BARPIC_VERSION_MAJOR * 10000 + BARPIC_VERSION_MINOR * 100 + BARPIC_VERSION_PATCH)

/* The statuses that a set or a draw returns: the command line's exit statuses (sysexits.h). */
#define BARPIC_OK 0
#define BARPIC_E_USAGE 64       /* an option or value the command line refuses */
#define BARPIC_E_DATA 65        /* data or a value that cannot be drawn, or refused by "strict" */
#define BARPIC_E_UNAVAILABLE 69 /* no font for the text line */
#define BARPIC_E_INTERNAL 70    /* an internal error, or no memory */

#ifdef __cplusplus
extern "C" {
#endif

/* The library's version, "0.3.0" say: the command line's `barpic --version`. */
BARPIC_API const char *barpic_version(void);

/* The code types that "code" takes, index 0 to barpic_code_type_count() - 1: each its name
 * ("jan", the value of "code"), with its number (the code_type of a parameter file, which "code"
 * takes as well) in *number and its title ("JAN (EAN-13 or EAN-8)") in *title; NULL past them.
 * number and title may be NULL. */
BARPIC_API size_t barpic_code_type_count(void);
BARPIC_API const char *barpic_code_type(size_t index, int *number, const char **title);
/* What data the code type of that index takes, in a phrase ("12 or 7 digits, or 13 or 8 with
 * the check digit"), for a program that lists the types; NULL past them. */
BARPIC_API const char *barpic_code_type_data(size_t index);

typedef struct barpic_job barpic_job;

/* A job with no options set; NULL when there is no memory for it. */
BARPIC_API barpic_job *barpic_job_new(void);
/* Frees the job and everything it returned. NULL is allowed. */
BARPIC_API void barpic_job_free(barpic_job *job);

/* Sets one option: `name` is a long option of the command line without "--", by its whole name
 * ("code", "data", "height", "no-text", "no-check", "strict", "scale", "dpi", "format", ...; no
 * abbreviation, which a later option could make name another), `value` its value, NULL for a
 * switch. Returns BARPIC_OK, or the command line's status for that option (BARPIC_E_USAGE) with
 * its diagnostic in barpic_job_error; a refused option changes nothing in the job. The options that
 * put the picture somewhere ("output", "stdout", "clipboard", "echo", "batch") or that show
 * something else ("help", "version") are the command line's and are refused, whatever their value
 * ("" too): the picture is the caller's. */
BARPIC_API int barpic_job_set(barpic_job *job, const char *name, const char *value);
/* The data as `size` bytes, which may hold NUL: "data" for bytes that are no C string. `data`
 * may be NULL when `size` is 0 (any other size with NULL is 64). More than 16 MiB, what a
 * parameter file holds, is refused (65) without a byte of it being read. */
BARPIC_API int barpic_job_set_data(barpic_job *job, const void *data, size_t size);

/* Draws the job: 0, or the status that the command line exits with for the same job, with its
 * diagnostic in barpic_job_error. The job keeps what was drawn, until the next draw. */
BARPIC_API int barpic_job_draw(barpic_job *job);

/* The picture file's bytes (BMP, PNG, SVG, ... as "format" says; BMP by default) and their
 * number in *size; NULL and 0 before a draw succeeds. */
BARPIC_API const unsigned char *barpic_job_picture(const barpic_job *job, size_t *size);
/* The picture's width and height in pixels (a bitmap's pixels; an SVG's at its scale); 0 before
 * a draw succeeds. Either pointer may be NULL. */
BARPIC_API void barpic_job_picture_size(const barpic_job *job, int *width, int *height);

/* The diagnostic of the last set or draw that failed, as the command line writes it ("barpic:
 * --scale: \"0\" is not a whole number from 1 to 20"), without the line end: one line, or one a
 * problem when "strict" refuses several, "\n" between them; "" when the last set or draw
 * succeeded. */
BARPIC_API const char *barpic_job_error(const barpic_job *job);
/* The warnings of the last draw, each a line as the command line writes it ("barpic: warning:
 * ..."), without its line end: index 0 to barpic_job_warning_count() - 1; NULL past them. */
BARPIC_API size_t barpic_job_warning_count(const barpic_job *job);
BARPIC_API const char *barpic_job_warning(const barpic_job *job, size_t index);

/* All that the command line writes to standard error for the job of the last draw, line ends
 * included: the warnings, then the diagnostic of a failure, and the lines of options that report
 * on a job; "" when there is nothing. */
BARPIC_API const char *barpic_job_diagnostics(const barpic_job *job);

/* The completed data, with the check characters and what else the code type adds (what the
 * echo file of the command line holds, without its line end), its length in *size (it may hold
 * NUL); NULL before a draw succeeds. */
BARPIC_API const char *barpic_job_completed(const barpic_job *job, size_t *size);

/* For a caller that draws the symbol itself (its own PDF, label language or canvas): the symbol
 * at 1x, in pixels of a picture drawn at scale 1, x to the right and y down from the top-left
 * corner. An element is a run of columns of one colour over rows [top, bottom); the elements
 * come in drawing order, a later one painting over an earlier one. A matrix symbol's elements
 * are its runs of dark modules, a row of modules (one pixel high) at a time. */
typedef struct barpic_element {
    int x;      /* the first column */
    int width;  /* in columns, 1 or more */
    int top;    /* the first row */
    int bottom; /* one past the last row */
    int dark;   /* 1 for a bar, 0 for a space */
} barpic_element;

/* The elements of the last draw and their number in *count; NULL and 0 before a draw succeeds. */
BARPIC_API const barpic_element *barpic_job_elements(const barpic_job *job, size_t *count);
/* The symbol's frame at 1x, which the picture is cut to: *width by *height pixels. */
BARPIC_API void barpic_job_frame(const barpic_job *job, int *width, int *height);
/* The pieces of the text line: index 0 to barpic_job_text_count() - 1, each the characters in
 * UTF-8 as the picture shows them, with the top-left corner of the first character's cell in
 * *x and *y at 1x (a 13-pixel font); NULL past them. x and y may be NULL. */
BARPIC_API size_t barpic_job_text_count(const barpic_job *job);
BARPIC_API const char *barpic_job_text(const barpic_job *job, size_t index, int *x, int *y);

#ifdef __cplusplus
}
#endif

#endif /* BARPIC_H */

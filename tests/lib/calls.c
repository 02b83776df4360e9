/* Calls that a careless or hostile caller makes: each gets a status and a diagnostic, never a
 * crash. Exits 1, naming the call, at the first that misbehaves. */
#include <barpic.h>

#include <stdint.h>
#include <stdio.h>
#include <string.h>

static int failures = 0;

static void expect(int ok, const char *what) {
    if (!ok) {
        fprintf(stderr, "calls: %s\n", what);
        ++failures;
    }
}

/* A set that is refused with `status` and a diagnostic that starts with `starts`. */
static void expect_refused(barpic_job *job, int status, int got, const char *starts,
                           const char *what) {
    expect(got == status, what);
    expect(strncmp(barpic_job_error(job), starts, strlen(starts)) == 0, barpic_job_error(job));
}

static void no_job(void) {
    size_t size = 7;
    int width = 7, height = 7, x = 7, y = 7;
    expect(barpic_job_set(NULL, "code", "jan") == 64, "set on NULL");
    expect(barpic_job_set_data(NULL, "1", 1) == 64, "set_data on NULL");
    expect(barpic_job_draw(NULL) == 64, "draw on NULL");
    expect(barpic_job_picture(NULL, &size) == NULL && size == 0, "picture of NULL");
    barpic_job_picture_size(NULL, &width, &height);
    expect(width == 0 && height == 0, "picture_size of NULL");
    expect(strcmp(barpic_job_error(NULL), "barpic: no job (NULL)") == 0, "error of NULL");
    expect(barpic_job_warning_count(NULL) == 0 && barpic_job_warning(NULL, 0) == NULL,
           "warnings of NULL");
    expect(barpic_job_diagnostics(NULL) != NULL, "diagnostics of NULL");
    size = 7;
    expect(barpic_job_completed(NULL, &size) == NULL && size == 0, "completed of NULL");
    size = 7;
    expect(barpic_job_elements(NULL, &size) == NULL && size == 0, "elements of NULL");
    barpic_job_frame(NULL, &width, &height);
    expect(width == 0 && height == 0, "frame of NULL");
    expect(barpic_job_text_count(NULL) == 0 && barpic_job_text(NULL, 0, &x, &y) == NULL,
           "text of NULL");
    barpic_job_free(NULL);
}

static void bad_values(void) {
    barpic_job *job = barpic_job_new();
    expect(job != NULL, "new");
    if (!job)
        return;
    expect(barpic_job_set(job, "code", "jan") == 0, "code");
    /* An empty file name puts nothing anywhere, and is the command line's all the same. */
    expect_refused(job, 64, barpic_job_set(job, "output", ""), "barpic: --output is the command",
                   "output \"\"");
    expect_refused(job, 64, barpic_job_set(job, "batch", ""), "barpic: --batch is the command",
                   "batch \"\"");
    /* A size that no data has: refused as data, without reading a byte of it. */
    expect_refused(job, 65, barpic_job_set_data(job, "1", SIZE_MAX),
                   "barpic: --data: ", "set_data SIZE_MAX");
    expect_refused(job, 64, barpic_job_set_data(job, NULL, 5), "barpic: --data: no bytes",
                   "set_data NULL, 5");
    /* The refusals changed nothing: the job draws with the data set before them. */
    expect(barpic_job_set_data(job, "490123456789", 12) == 0, "data");
    expect(barpic_job_draw(job) == 0, barpic_job_error(job));
    barpic_job_free(job);
}

/* Options by their whole names only, and diagnostics that speak of the option as it was named. */
static void option_names(void) {
    barpic_job *job = barpic_job_new();
    expect(job != NULL, "new");
    if (!job)
        return;
    expect_refused(job, BARPIC_E_USAGE, barpic_job_set(job, "sc", "3"),
                   "barpic: unknown option \"sc\" (options by their whole long names: "
                   "\"scale\")",
                   "a prefix of one option");
    expect_refused(job, BARPIC_E_USAGE, barpic_job_set(job, "s", "3"),
                   "barpic: unknown option \"s\" (options by their whole long names: \"strict\", "
                   "\"scale\", \"size\", \"shape\" or \"stdout\")",
                   "a prefix of five options");
    expect_refused(job, BARPIC_E_USAGE, barpic_job_set(job, "colour", "red"),
                   "barpic: unknown option \"colour\" (options by their whole long names)",
                   "no option");
    expect_refused(job, BARPIC_E_USAGE, barpic_job_set(job, "scale", NULL),
                   "barpic: option \"scale\" needs a value (N)", "scale NULL");
    expect_refused(job, BARPIC_E_USAGE, barpic_job_set(job, "strict", "1"),
                   "barpic: option \"strict\" takes no value (\"1\" given): NULL for a switch",
                   "strict 1");
    expect(strstr(barpic_job_error(job), "--help") == NULL, "a library diagnostic names --help");
    expect(barpic_job_set(job, "scale", "3") == BARPIC_OK, "scale by its whole name");
    barpic_job_set(job, "code", "jan");
    barpic_job_set(job, "data", "49012345678X");
    barpic_job_set(job, "strict", NULL);
    expect(barpic_job_draw(job) == BARPIC_E_DATA, "strict refuses a letter as BARPIC_E_DATA");
    barpic_job_free(job);
}

/* The header's version is the library's. */
static void version(void) {
    char spelled[32];
    snprintf(spelled, sizeof spelled, "%d.%d.%d", BARPIC_VERSION_MAJOR, BARPIC_VERSION_MINOR,
             BARPIC_VERSION_PATCH);
    expect(strcmp(spelled, BARPIC_VERSION_STRING) == 0, "BARPIC_VERSION_STRING");
    expect(strcmp(barpic_version(), BARPIC_VERSION_STRING) == 0, barpic_version());
    expect(BARPIC_VERSION_NUMBER ==
               BARPIC_VERSION_MAJOR * 10000 + BARPIC_VERSION_MINOR * 100 + BARPIC_VERSION_PATCH,
           "BARPIC_VERSION_NUMBER");
}

int main(void) {
    no_job();
    bad_values();
    option_names();
    version();
    return failures == 0 ? 0 : 1;
}

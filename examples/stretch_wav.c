/* Stretches a WAV file in time by a factor, keeping its pitch, with liborvel's phase
 * vocoder and nothing but its public headers:
 *
 *     stretch_wav in.wav out.wav factor      (factor 0.1 to 10: 2 lasts twice as long)
 *
 * Reads 16-bit PCM or 32-bit float WAV, any number of channels up to 8, and writes 16-bit
 * PCM. The phase vocoder is driven as a player drives it: ask how much input the next block
 * needs, hand that over, take the block; the output is trimmed by the latency at the start
 * and cut to the stretched length at the end. */
#include <math.h>
#include <stdint.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include <zizededu.h>

#define BLOCK 512
#define MAX_CHANNELS 8

typedef struct {
    int channels;
    int rate;
    long frames;
    float* samples; /* interleaved */
} sound;

static uint32_t le32(const unsigned char* b) { return b[0] | b[1] << 8 | b[2] << 16 | (uint32_t)b[3] << 24; }
static unsigned le16(const unsigned char* b) { return b[0] | b[1] << 8; }

/* Reads the "fmt " and "data" chunks; returns 0 on success. */
static int read_wav(const char* path, sound* s)
{
    unsigned char head[12], chunk[8], fmt[16];
    unsigned format = 0, bits = 0;
    int haveFmt = 0;
    FILE* f = fopen(path, "rb");

    if (f == NULL || fread(head, 1, 12, f) != 12 || memcmp(head, "RIFF", 4) || memcmp(head + 8, "WAVE", 4))
        goto fail;
    while (fread(chunk, 1, 8, f) == 8) {
        uint32_t size = le32(chunk + 4);
        if (!memcmp(chunk, "fmt ", 4) && size >= 16) {
            if (fread(fmt, 1, 16, f) != 16 || fseek(f, (long)(size - 16 + (size & 1)), SEEK_CUR))
                goto fail;
            format = le16(fmt);
            s->channels = (int)le16(fmt + 2);
            s->rate = (int)le32(fmt + 4);
            bits = le16(fmt + 14);
            if (format == 0xFFFE && size >= 40) /* WAVE_FORMAT_EXTENSIBLE: the kind is in the GUID */
                format = bits == 32 ? 3 : 1;
            haveFmt = 1;
        } else if (!memcmp(chunk, "data", 4) && haveFmt) {
            const unsigned width = bits / 8;
            long n;
            if (s->channels < 1 || s->channels > MAX_CHANNELS || !((format == 1 && bits == 16) || (format == 3 && bits == 32)))
                goto fail;
            s->frames = (long)(size / (width * (unsigned)s->channels));
            s->samples = malloc(sizeof(float) * (size_t)(s->frames * s->channels) + 1);
            if (s->samples == NULL)
                goto fail;
            for (n = 0; n < s->frames * s->channels; n++) {
                unsigned char b[4];
                if (fread(b, 1, width, f) != width)
                    goto fail;
                if (bits == 16) {
                    s->samples[n] = (float)(int16_t)le16(b) / 32768.0f;
                } else {
                    uint32_t u = le32(b);
                    memcpy(&s->samples[n], &u, 4);
                }
            }
            fclose(f);
            return 0;
        } else if (fseek(f, (long)(size + (size & 1)), SEEK_CUR)) {
            goto fail;
        }
    }
fail:
    if (f != NULL)
        fclose(f);
    return -1;
}

static void put16(FILE* f, unsigned v) { fputc((int)(v & 0xff), f); fputc((int)(v >> 8 & 0xff), f); }
static void put32(FILE* f, uint32_t v) { put16(f, v & 0xffff); put16(f, v >> 16); }

static int write_wav(const char* path, const sound* s)
{
    const uint32_t bytes = (uint32_t)(s->frames * s->channels * 2);
    long n;
    FILE* f = fopen(path, "wb");

    if (f == NULL)
        return -1;
    fwrite("RIFF", 1, 4, f);
    put32(f, 36 + bytes);
    fwrite("WAVEfmt ", 1, 8, f);
    put32(f, 16);
    put16(f, 1);
    put16(f, (unsigned)s->channels);
    put32(f, (uint32_t)s->rate);
    put32(f, (uint32_t)s->rate * (uint32_t)s->channels * 2);
    put16(f, (unsigned)s->channels * 2);
    put16(f, 16);
    fwrite("data", 1, 4, f);
    put32(f, bytes);
    for (n = 0; n < s->frames * s->channels; n++) {
        float v = s->samples[n];
        v = v > 1.0f ? 1.0f : v < -1.0f ? -1.0f : v;
        put16(f, (unsigned)(uint16_t)(int16_t)lrintf(v * 32767.0f));
    }
    return fclose(f) == 0 ? 0 : -1;
}

/* Streams `in` through the phase vocoder at `stretch` into `out`. */
static int stretch_sound(const sound* in, double stretch, sound* out)
{
    orvel_pv_state_s* pv = NULL;
    float* inBuf[MAX_CHANNELS] = {NULL};
    float* outBuf[MAX_CHANNELS] = {NULL};
    const float* inPtr[MAX_CHANNELS];
    long read = 0, made = 0, skip;
    int c, status = -1, largest;

    /* Speeds up to 1 / stretch: the library sizes its buffers for that. */
    if (orvel_pv_init_s(in->channels, BLOCK, 1.0 / stretch, &pv) != ORVEL_OK ||
        orvel_pv_setstretch_s(pv, stretch) != ORVEL_OK)
        goto done;
    largest = orvel_pv_maxinlen_s(pv);
    skip = orvel_pv_latency_s(pv);
    *out = *in;
    out->frames = lround((double)in->frames * stretch);
    out->samples = calloc((size_t)(out->frames * out->channels) + 1, sizeof(float));
    for (c = 0; c < in->channels; c++) {
        inBuf[c] = malloc(sizeof(float) * (size_t)largest);
        outBuf[c] = malloc(sizeof(float) * BLOCK);
        if (inBuf[c] == NULL || outBuf[c] == NULL)
            goto done;
        inPtr[c] = inBuf[c];
    }
    if (out->samples == NULL)
        goto done;

    while (made < out->frames) {
        const int need = orvel_pv_nextinlen_s(pv, BLOCK);
        int n, got;
        if (need < 0 || need > largest)
            goto done;
        /* Past the end of the file the input is silence, which pushes the last of it out. */
        for (n = 0; n < need; n++, read++)
            for (c = 0; c < in->channels; c++)
                inBuf[c][n] = read < in->frames ? in->samples[read * in->channels + c] : 0.0f;
        for (c = 0; c < in->channels; c++)
            memset(outBuf[c], 0, sizeof(float) * BLOCK);
        got = orvel_pv_execute_s(pv, inPtr, need, in->channels, BLOCK, outBuf, stretch);
        /* A shortfall (the first frames not made yet) leaves silence, which the latency trims. */
        if (got != ORVEL_OK && got != ORVEL_E_UNDERFLOW)
            goto done;
        for (n = 0; n < BLOCK; n++, skip--) {
            if (skip > 0)
                continue;
            if (made == out->frames)
                break;
            for (c = 0; c < in->channels; c++)
                out->samples[made * out->channels + c] = outBuf[c][n];
            made++;
        }
    }
    status = 0;
done:
    for (c = 0; c < MAX_CHANNELS; c++) {
        free(inBuf[c]);
        free(outBuf[c]);
    }
    if (pv != NULL)
        orvel_pv_done_s(&pv);
    return status;
}

int main(int argc, char** argv)
{
    sound in = {0, 0, 0, NULL}, out = {0, 0, 0, NULL};
    double factor;
    char* end;

    if (argc != 4) {
        fprintf(stderr, "usage: %s in.wav out.wav factor   (0.1 to 10)\n", argv[0]);
        return 2;
    }
    factor = strtod(argv[3], &end);
    if (*end != '\0' || !(factor >= 0.1 && factor <= 10.0)) {
        fprintf(stderr, "%s: the factor must be a number from 0.1 to 10\n", argv[0]);
        return 2;
    }
    if (read_wav(argv[1], &in) != 0) {
        fprintf(stderr, "%s: %s is not a 16-bit PCM or 32-bit float WAV file\n", argv[0], argv[1]);
        return 1;
    }
    if (stretch_sound(&in, factor, &out) != 0 || write_wav(argv[2], &out) != 0) {
        fprintf(stderr, "%s: could not stretch %s into %s\n", argv[0], argv[1], argv[2]);
        return 1;
    }
    printf("%s: %ld frames at %d Hz, %d channels, stretched by %g into %ld frames\n", argv[0], in.frames,
           in.rate, in.channels, factor, out.frames);
    free(in.samples);
    free(out.samples);
    return 0;
}

/* Writes a short Ogg Vorbis file for the sound tests: a 440 Hz tone at half
 * scale. Not part of the build: compile it by hand against the Vorbis encoder
 * (pkg-config vorbisenc vorbis ogg) and run it as
 *   make_test_ogg <out.ogg> <channels> <rate> <frames> */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <vorbis/vorbisenc.h>

int main(int argc, char** argv) {
    if (argc != 5) return 2;
    const char* out_path = argv[1];
    int channels = atoi(argv[2]);
    long rate = atol(argv[3]);
    long frames = atol(argv[4]);
    FILE* out = fopen(out_path, "wb");
    vorbis_info vi; vorbis_comment vc; vorbis_dsp_state vd; vorbis_block vb;
    ogg_stream_state os; ogg_page og; ogg_packet op, hdr, hdr_comm, hdr_code;
    vorbis_info_init(&vi);
    if (vorbis_encode_init_vbr(&vi, channels, rate, 0.1f) != 0) return 3;
    vorbis_comment_init(&vc);
    vorbis_analysis_init(&vd, &vi);
    vorbis_block_init(&vd, &vb);
    ogg_stream_init(&os, 1);
    vorbis_analysis_headerout(&vd, &vc, &hdr, &hdr_comm, &hdr_code);
    ogg_stream_packetin(&os, &hdr); ogg_stream_packetin(&os, &hdr_comm); ogg_stream_packetin(&os, &hdr_code);
    while (ogg_stream_flush(&os, &og)) { fwrite(og.header, 1, og.header_len, out); fwrite(og.body, 1, og.body_len, out); }
    long done = 0; int eos = 0;
    while (!eos) {
        long n = frames - done; if (n > 1024) n = 1024;
        if (n > 0) {
            float** buf = vorbis_analysis_buffer(&vd, n);
            for (long i = 0; i < n; ++i)
                for (int c = 0; c < channels; ++c) buf[c][i] = 0.5f * sinf(2.0f * 3.14159265f * 440.0f * (done + i) / rate);
            vorbis_analysis_wrote(&vd, n);
            done += n;
        } else {
            vorbis_analysis_wrote(&vd, 0);
        }
        while (vorbis_analysis_blockout(&vd, &vb) == 1) {
            vorbis_analysis(&vb, NULL); vorbis_bitrate_addblock(&vb);
            while (vorbis_bitrate_flushpacket(&vd, &op)) {
                ogg_stream_packetin(&os, &op);
                while (ogg_stream_pageout(&os, &og)) {
                    fwrite(og.header, 1, og.header_len, out); fwrite(og.body, 1, og.body_len, out);
                    if (ogg_page_eos(&og)) eos = 1;
                }
            }
        }
    }
    fclose(out);
    return 0;
}

// An ALSA sequencer that exists and stays silent, preloaded (LD_PRELOAD) into a host that will
// not start its audio engine without one (Qtractor opens the sequencer for its MIDI engine, and
// fails the whole engine when /dev/snd/seq is missing, as it is on a machine or container without
// sound modules). Every client, port, queue and subscription call succeeds and does nothing; no
// other client or port exists; no event ever arrives, and events sent are dropped. A session
// without MIDI tracks plays its audio as it does with the kernel's sequencer.
#include <alsa/asoundlib.h>
#include <unistd.h>

#include <cerrno>

namespace {
alignas(16) char handleStorage[64];  // the one handle; never read through
snd_seq_addr_t noAddress{};
int never[2] = {-1, -1};  // a pipe nobody writes: the sequencer's poll descriptor
}  // namespace

// The opaque records a host allocates by these sizes hold nothing that is read back.
size_t snd_seq_client_info_sizeof() { return 1024; }
size_t snd_seq_port_info_sizeof() { return 1024; }
size_t snd_seq_port_subscribe_sizeof() { return 1024; }
size_t snd_seq_query_subscribe_sizeof() { return 1024; }
size_t snd_seq_queue_status_sizeof() { return 1024; }
size_t snd_seq_queue_tempo_sizeof() { return 1024; }
size_t snd_seq_queue_timer_sizeof() { return 1024; }
size_t snd_seq_remove_events_sizeof() { return 1024; }

int snd_seq_open(snd_seq_t** handle, const char*, int, int) {
    if (never[0] < 0 && pipe(never) != 0) {
        return -errno;
    }
    *handle = reinterpret_cast<snd_seq_t*>(handleStorage);
    return 0;
}
int snd_seq_close(snd_seq_t*) { return 0; }
int snd_seq_set_client_name(snd_seq_t*, const char*) { return 0; }
int snd_seq_client_id(snd_seq_t*) { return 128; }
int snd_seq_poll_descriptors_count(snd_seq_t*, short) { return 1; }
int snd_seq_poll_descriptors(snd_seq_t*, struct pollfd* fds, unsigned int space, short events) {
    if (space < 1) {
        return 0;
    }
    fds[0].fd = never[0];
    fds[0].events = events;
    fds[0].revents = 0;
    return 1;
}

// Clients, ports and subscriptions: our own ports only, nobody else's.
int snd_seq_query_next_client(snd_seq_t*, snd_seq_client_info_t*) { return -ENOENT; }
int snd_seq_query_next_port(snd_seq_t*, snd_seq_port_info_t*) { return -ENOENT; }
int snd_seq_get_any_client_info(snd_seq_t*, int, snd_seq_client_info_t*) { return -ENOENT; }
int snd_seq_get_any_port_info(snd_seq_t*, int, int, snd_seq_port_info_t*) { return -ENOENT; }
int snd_seq_get_port_info(snd_seq_t*, int, snd_seq_port_info_t*) { return 0; }
int snd_seq_set_port_info(snd_seq_t*, int, snd_seq_port_info_t*) { return 0; }
int snd_seq_create_simple_port(snd_seq_t*, const char*, unsigned int, unsigned int) {
    static int next = 0;
    return next++;
}
int snd_seq_delete_simple_port(snd_seq_t*, int) { return 0; }
int snd_seq_subscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*) { return 0; }
int snd_seq_unsubscribe_port(snd_seq_t*, snd_seq_port_subscribe_t*) { return 0; }
int snd_seq_query_port_subscribers(snd_seq_t*, snd_seq_query_subscribe_t*) { return -ENOENT; }
int snd_seq_client_info_get_client(const snd_seq_client_info_t*) { return 0; }
const char* snd_seq_client_info_get_name(snd_seq_client_info_t*) { return ""; }
void snd_seq_client_info_set_client(snd_seq_client_info_t*, int) {}
unsigned int snd_seq_port_info_get_capability(const snd_seq_port_info_t*) { return 0; }
const char* snd_seq_port_info_get_name(const snd_seq_port_info_t*) { return ""; }
int snd_seq_port_info_get_port(const snd_seq_port_info_t*) { return 0; }
void snd_seq_port_info_set_client(snd_seq_port_info_t*, int) {}
void snd_seq_port_info_set_port(snd_seq_port_info_t*, int) {}
void snd_seq_port_info_set_timestamp_queue(snd_seq_port_info_t*, int) {}
void snd_seq_port_info_set_timestamp_real(snd_seq_port_info_t*, int) {}
void snd_seq_port_info_set_timestamping(snd_seq_port_info_t*, int) {}
void snd_seq_port_subscribe_set_dest(snd_seq_port_subscribe_t*, const snd_seq_addr_t*) {}
void snd_seq_port_subscribe_set_sender(snd_seq_port_subscribe_t*, const snd_seq_addr_t*) {}
const snd_seq_addr_t* snd_seq_query_subscribe_get_addr(const snd_seq_query_subscribe_t*) {
    return &noAddress;
}
int snd_seq_query_subscribe_get_index(const snd_seq_query_subscribe_t*) { return 0; }
void snd_seq_query_subscribe_set_index(snd_seq_query_subscribe_t*, int) {}
void snd_seq_query_subscribe_set_root(snd_seq_query_subscribe_t*, const snd_seq_addr_t*) {}
void snd_seq_query_subscribe_set_type(snd_seq_query_subscribe_t*, snd_seq_query_subs_type_t) {}

// Queues: they exist, take every setting and stay at tick 0.
int snd_seq_alloc_queue(snd_seq_t*) { return 0; }
int snd_seq_free_queue(snd_seq_t*, int) { return 0; }
int snd_seq_control_queue(snd_seq_t*, int, int, int, snd_seq_event_t*) { return 0; }
int snd_seq_get_queue_status(snd_seq_t*, int, snd_seq_queue_status_t*) { return 0; }
snd_seq_tick_time_t snd_seq_queue_status_get_tick_time(const snd_seq_queue_status_t*) { return 0; }
int snd_seq_get_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*) { return 0; }
int snd_seq_set_queue_tempo(snd_seq_t*, int, snd_seq_queue_tempo_t*) { return 0; }
unsigned int snd_seq_queue_tempo_get_skew(const snd_seq_queue_tempo_t*) { return 0x10000; }
unsigned int snd_seq_queue_tempo_get_skew_base(const snd_seq_queue_tempo_t*) { return 0x10000; }
void snd_seq_queue_tempo_set_ppq(snd_seq_queue_tempo_t*, int) {}
void snd_seq_queue_tempo_set_skew(snd_seq_queue_tempo_t*, unsigned int) {}
void snd_seq_queue_tempo_set_tempo(snd_seq_queue_tempo_t*, unsigned int) {}
int snd_seq_set_queue_timer(snd_seq_t*, int, snd_seq_queue_timer_t*) { return 0; }
void snd_seq_queue_timer_set_id(snd_seq_queue_timer_t*, const snd_timer_id_t*) {}
void snd_seq_queue_timer_set_type(snd_seq_queue_timer_t*, snd_seq_queue_timer_type_t) {}

// Events: none arrive; those sent go nowhere.
int snd_seq_event_input(snd_seq_t*, snd_seq_event_t** event) {
    *event = nullptr;
    return -EAGAIN;
}
int snd_seq_event_input_pending(snd_seq_t*, int) { return 0; }
int snd_seq_event_output(snd_seq_t*, snd_seq_event_t*) { return 0; }
int snd_seq_event_output_direct(snd_seq_t*, snd_seq_event_t*) { return 0; }
int snd_seq_drain_output(snd_seq_t*) { return 0; }
int snd_seq_drop_input(snd_seq_t*) { return 0; }
int snd_seq_drop_output(snd_seq_t*) { return 0; }
int snd_seq_free_event(snd_seq_event_t*) { return 0; }
int snd_seq_remove_events(snd_seq_t*, snd_seq_remove_events_t*) { return 0; }
void snd_seq_remove_events_set_channel(snd_seq_remove_events_t*, int) {}
void snd_seq_remove_events_set_condition(snd_seq_remove_events_t*, unsigned int) {}
void snd_seq_remove_events_set_queue(snd_seq_remove_events_t*, int) {}
void snd_seq_remove_events_set_tag(snd_seq_remove_events_t*, int) {}
void snd_seq_remove_events_set_time(snd_seq_remove_events_t*, const snd_seq_timestamp_t*) {}

#pragma once
// What WWIV 5 hands its upload event, in the order the board's UPLOAD_CMD
// line gives it: the node's chain file (%1), the upload directory (%2, with
// its trailing "/"), the file name as stored (%3), the COM port (%4, 0 when
// local), the caller's socket (%H) and the node (%N).

#include <cstdint>
#include <string>

struct EventCall {
    std::string chain_file;
    std::string upload_dir;
    std::string file_name;
    int com_port = 0;
    int socket_fd = -1;    // an open socket inherited from the BBS, else -1
    int16_t instance = 0;  // the node; WWIV_INSTANCE when %N is not given
    std::string node_text; // the node as the files of this node are named: "001"
};

// 0 when the call names an upload (directory and a plain file name), else
// -1 with `problem` set; then nothing can be judged or moved.
int read_event_call(int argc, char** argv, EventCall& call, std::string& problem);

// The upload's host path: the directory, one "/", the name.
std::string upload_path(const EventCall& call);

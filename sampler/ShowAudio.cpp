/*
 * Forwards each audio command and its reply pointer unchanged to the player.
 */
#include "sampler/ShowAudio.h"

#include "platform/AudioPlayer.h"

namespace vorix::sampler {

AudioResult PlayerShowAudio::Send(std::string_view command, std::string* reply) {
    return player_.Send(command, reply);
}

}  // namespace vorix::sampler

// The simulated camera's RTSP door for the stream decoder's tests.
#pragma once

#include "tests/peers/camnet_process.h"

#include <QJsonObject>
#include <QStringList>

// Options that start the camera in the given Wi-Fi stream state (a state file in the test's folder);
// key frames every ten pictures unless the state says otherwise, so the first picture comes soon.
QStringList cameraState(QJsonObject state);

// cameraState() with the stream's size at 30 pictures a second, followed by further options.
QStringList sized(int width, int height, const QStringList &more = {});

// Points the sound system at a socket where nothing listens, so no test plays to (or spawns) a sound server
// by accident: the "no sound device" case.
void useNoSoundServer();

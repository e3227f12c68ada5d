// A thin TCP layer: a socket record with a host, a port and five event callbacks.
#pragma once
#include <cstdint>

struct SYS_Socket_t;

typedef void (*SYS_SocketConnect_t)(SYS_Socket_t* socket);
typedef void (*SYS_SocketConnecting_t)(SYS_Socket_t* socket);
typedef void (*SYS_SocketDisconnect_t)(SYS_Socket_t* socket);
typedef void (*SYS_SocketRead_t)(SYS_Socket_t* socket, const char* data, int32_t length);
typedef void (*SYS_SocketError_t)(SYS_Socket_t* socket, int32_t code, const char* text);

int32_t SYS_SocketInit();
void SYS_SocketDone();
// The dotted address of a host name, as a tracked string, or null.
char* SYS_SocketResolve(const char* host);
// Creates a record for host:port in *socket; 0 on success.
int32_t SYS_SocketNew(SYS_Socket_t** socket, const char* host, int32_t port);
int32_t SYS_SocketConnect(SYS_Socket_t* socket);
// A connect that never waits, for a program that must keep drawing: 0 when connected at
// once, 1 while it is under way (ask SYS_SocketConnectPoll), -1 when it failed. The socket
// stays non-blocking: sends of more than the system buffers hold fail instead of waiting.
int32_t SYS_SocketConnectStart(SYS_Socket_t* socket);
// 0 once the connect started by SYS_SocketConnectStart succeeded, 1 while it is still under
// way, -1 when it failed (the socket is closed then).
int32_t SYS_SocketConnectPoll(SYS_Socket_t* socket);
// Reads what has arrived without waiting: the bytes read, 0 when nothing has, -1 on an
// error or when the peer closed the connection.
int32_t SYS_SocketReadNow(SYS_Socket_t* socket, void* buffer, int32_t length);
int32_t SYS_SocketListen(SYS_Socket_t* socket);
// Waits up to timeoutMs for a connection on a listening socket; the new connection goes to *client.
int32_t SYS_SocketAccept(SYS_Socket_t* server, SYS_Socket_t** client, int32_t timeoutMs);
int32_t SYS_SocketClear(SYS_Socket_t** socket);
int32_t SYS_SocketClose(SYS_Socket_t* socket);
int32_t SYS_SocketSend(SYS_Socket_t* socket, const void* data, int32_t length);
int32_t SYS_SocketRead(SYS_Socket_t* socket, void* buffer, int32_t length);
char* SYS_SocketFGets(SYS_Socket_t* socket, char* buffer, int32_t length);
int32_t SYS_SocketSetConnectCB(SYS_Socket_t* socket, SYS_SocketConnect_t callback);
int32_t SYS_SocketSetConnectingCB(SYS_Socket_t* socket, SYS_SocketConnecting_t callback);
int32_t SYS_SocketSetDisconnectCB(SYS_Socket_t* socket, SYS_SocketDisconnect_t callback);
int32_t SYS_SocketSetReadCB(SYS_Socket_t* socket, SYS_SocketRead_t callback);
int32_t SYS_SocketSetErrorCB(SYS_Socket_t* socket, SYS_SocketError_t callback);

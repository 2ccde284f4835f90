// Fixed delays of a sample stream, block by block, through a caller-owned
// state buffer of exactly DelayNum elements (oldest first). The caller clears
// the state before the first block and passes the same state and DelayNum on
// every block; the output is the input delayed by DelayNum elements.
// Input, output and state must not overlap. No argument is checked.
#pragma once
#include "qvd_types.h"

// One channel of floats.
void DelayFunc(PFLOAT pInBuf, PFLOAT pDelBuf, PFLOAT pOutBuf, INT DelayNum, INT Len);
// Channels 0 .. ChannelNum-1, each with its own input, state and output;
// ChannelNum < 1 does nothing.
void DelayFunc(PFLOAT* ppInBuf, PFLOAT* ppDelBuf, PFLOAT* ppOutBuf, INT DelayNum, INT Len, INT ChannelNum);
// One channel of elements of DataSize bytes (DelayNum and Len count elements).
void DelayFuncWithSize(void* pInBuf, void* pDelBuf, void* pOutBuf, INT DelayNum, INT Len, INT DataSize);

#pragma once
// The SIF libraries on the IOP side ("sifman" and "sifcmd") as IRX modules
// call them: host functions standing in for their exports. A module serves
// RPC calls from the EE through them (iop/iop_rpc.cpp).
class IopKernel;

// Records the libraries' exports with IopKernel::addHle.
void addSifmanHandlers(IopKernel& iop);
void addSifcmdHandlers(IopKernel& iop);

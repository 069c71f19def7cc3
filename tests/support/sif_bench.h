#pragma once
// An EE with its kernel booted and the real SIF link, driven the way the
// game's SIF library drives it: data and command packets are placed in EE
// memory and carried to the IOP by the kernel's SIF DMA call; answers are
// read back from the EE's receive buffer and the answer addresses.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <string>
#include <vector>

#include "disc/iso9660.h"
#include "ee/cpu.h"
#include "ee/ee_kernel.h"
#include "ee/memory.h"
#include "iop/sif.h"
#include "support/kernel_bench.h"

namespace testing_support {

struct SifBench {
  static constexpr uint32_t kDescriptor = 0x00300000;  // EE: one SIF DMA descriptor
  static constexpr uint32_t kPacket = 0x00300100;      // EE: the packet being sent
  static constexpr uint32_t kSendData = 0x00300200;    // EE: data sent to a server's buffer
  static constexpr uint32_t kReceive = 0x00310000;     // EE: the receive buffer
  static constexpr uint32_t kAnswer = 0x00320000;      // EE: where call answers go
  static constexpr uint32_t kCommandBuffer = 0x10000;  // IOP
  static constexpr uint32_t kRequest[4] = {0x11110000, 0x22220000, 0x33330000, 0x44440000};

  std::unique_ptr<Memory> memory = std::make_unique<Memory>();
  Memory& mem = *memory;
  Cpu cpu{mem};
  Iso9660 disc;
  EeKernel kernel{cpu};
  std::unique_ptr<Sif> link = std::make_unique<Sif>(cpu, disc);
  Sif& sif = *link;

  SifBench() { wire(); }
  // With a disc image: the link is built over it.
  explicit SifBench(const std::string& image) {
    std::string error;
    EXPECT_TRUE(disc.open(image, error)) << error;
    wire();
  }
  void wire() {
    cpu.kernel = &kernel;
    kernel.sif = &sif;
    kernel.boot(0x00100000, KernelBench::kBootPath);
  }

  void writeEe(uint32_t address, const std::vector<uint8_t>& bytes) {
    for (size_t i = 0; i < bytes.size(); ++i) mem.write<uint8_t>(address + static_cast<uint32_t>(i), bytes[i]);
  }
  void writeEeWords(uint32_t address, const std::vector<uint32_t>& words) {
    for (size_t i = 0; i < words.size(); ++i) mem.write<uint32_t>(address + 4 * static_cast<uint32_t>(i), words[i]);
  }
  std::vector<uint8_t> readEe(uint32_t address, uint32_t size) {
    std::vector<uint8_t> bytes(size);
    for (uint32_t i = 0; i < size; ++i) bytes[i] = mem.read<uint8_t>(address + i);
    return bytes;
  }
  std::vector<uint32_t> readEeWords(uint32_t address, uint32_t count) {
    std::vector<uint32_t> words(count);
    for (uint32_t i = 0; i < count; ++i) words[i] = mem.read<uint32_t>(address + 4 * i);
    return words;
  }
  uint32_t iopWord(uint32_t address) {
    uint32_t value = 0;
    std::memcpy(&value, sif.iopPtr(address, 4), 4);
    return value;
  }
  void writeIop(uint32_t address, const std::vector<uint8_t>& bytes) {
    std::memcpy(sif.iopPtr(address, static_cast<uint32_t>(bytes.size())), bytes.data(), bytes.size());
  }

  // One SIF DMA of `size` bytes from EE `source` to IOP `destination`, made
  // through the kernel's system call.
  void dma(uint32_t source, uint32_t destination, uint32_t size) {
    writeEeWords(kDescriptor, {source, destination, size, 0});
    systemCall(cpu, 0x77, kDescriptor, 1);
  }
  // A packet as the SIF library builds it: size byte, destination 0,
  // command id, option, payload; carried to the command buffer.
  void send(uint32_t command, const std::vector<uint32_t>& payload, uint32_t option = 0) {
    std::vector<uint32_t> words = {16 + 4 * static_cast<uint32_t>(payload.size()), 0, command, option};
    words.insert(words.end(), payload.begin(), payload.end());
    writeEeWords(kPacket, words);
    dma(kPacket, kCommandBuffer, 4 * static_cast<uint32_t>(words.size()));
  }
  // The receive buffer, as the library sets it up.
  void init() {
    send(0x80000002, {kReceive});
    mem.write<uint32_t>(kReceive, 0);
  }
  void bind(uint32_t serverId) { send(0x80000009, {kRequest[0], kRequest[1], kRequest[2], kRequest[3], serverId}); }
  // Sends `data` into the server's buffer (the handle of a host server; an
  // IRX server's comes with its bind), then the call packet.
  void call(uint32_t handle, uint32_t function, const std::vector<uint8_t>& data, uint32_t answerSize,
            uint32_t answerAddress = kAnswer, uint32_t buffer = 0) {
    if (!data.empty()) {
      writeEe(kSendData, data);
      dma(kSendData, buffer != 0 ? buffer : handle, static_cast<uint32_t>(data.size()));
    }
    send(0x8000000A, {kRequest[0], kRequest[1], kRequest[2], kRequest[3], function,
                      static_cast<uint32_t>(data.size()), answerAddress, answerSize, 0, handle});
  }
  // Delivers the next waiting packet (if the EE has consumed the last one)
  // and returns the receive buffer's words.
  std::vector<uint32_t> receive(uint32_t words = 12) {
    sif.update();
    return readEeWords(kReceive, words);
  }
  // Delivers the next packet and marks it consumed, as the EE's handler does.
  std::vector<uint32_t> take(uint32_t words = 12) {
    std::vector<uint32_t> packet = receive(words);
    mem.write<uint8_t>(kReceive, 0);
    return packet;
  }
  // Binds and returns the handle from the end packet.
  uint32_t bound(uint32_t serverId) {
    bind(serverId);
    return take()[9];
  }
  // A call whose end packet is taken; the answer's words.
  std::vector<uint32_t> callWords(uint32_t handle, uint32_t function, const std::vector<uint32_t>& args,
                                  uint32_t answerWords = 1) {
    std::vector<uint8_t> data(args.size() * 4);
    if (!args.empty()) std::memcpy(data.data(), args.data(), data.size());
    call(handle, function, data, 4 * answerWords);
    take();
    return readEeWords(kAnswer, answerWords);
  }

  std::vector<std::string> log() const { return {sif.logLines.begin(), sif.logLines.end()}; }
};

inline std::vector<uint8_t> wordBytes(const std::vector<uint32_t>& words) {
  std::vector<uint8_t> bytes(words.size() * 4);
  std::memcpy(bytes.data(), words.data(), bytes.size());
  return bytes;
}

}  // namespace testing_support

#pragma once
// Runs compute programs compiled to SPIR-V on the CPU's Vulkan driver (Mesa's
// lavapipe): a second implementation of the shader language that nobody here
// wrote, for the tests that hold the host's twin of a shader text against a
// compiled program. No display is needed.
//
// A program's buffers are storage buffers of descriptor set 0 at the bindings
// the compiler gave them (glslang with --hlsl-iomap and the shifts of
// shader_compiler.h: t registers from 0, u registers from 16); each is filled
// from host words before the dispatch and read back after it.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/types.h"

namespace testing_support {

struct ComputeBuffer {
  u32 binding;
  std::vector<u32>* words;  // in before the dispatch, out after it
};

class VulkanCompute {
public:
  VulkanCompute() { open(); }
  ~VulkanCompute() {
    if (device_) vkDestroyDevice(device_, nullptr);
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }
  VulkanCompute(const VulkanCompute&) = delete;
  VulkanCompute& operator=(const VulkanCompute&) = delete;

  // Empty when the CPU driver is ready, else why not.
  const std::string& error() const { return error_; }

  // Dispatches `groups` (by `groupsY`) work groups of the program's entry point "main" and
  // waits for them. Returns false with the failing call in error().
  bool run(const std::vector<u32>& spirv, const std::vector<ComputeBuffer>& buffers, u32 groups, u32 groupsY = 1) {
    if (!device_) return false;
    Run r{device_};
    if (!r.make(*this, spirv, buffers)) return false;
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(r.commands, &begin);
    vkCmdBindPipeline(r.commands, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipeline);
    vkCmdBindDescriptorSets(r.commands, VK_PIPELINE_BIND_POINT_COMPUTE, r.layout, 0, 1, &r.set, 0, nullptr);
    vkCmdDispatch(r.commands, groups, groupsY, 1);
    if (!check(vkEndCommandBuffer(r.commands), "vkEndCommandBuffer")) return false;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &r.commands;
    if (!check(vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit")) return false;
    if (!check(vkQueueWaitIdle(queue_), "vkQueueWaitIdle")) return false;
    for (size_t i = 0; i < buffers.size(); ++i)
      std::memcpy(buffers[i].words->data(), r.mapped[i], buffers[i].words->size() * 4);
    return true;
  }

private:
  // Everything one dispatch makes, destroyed when it ends.
  struct Run {
    VkDevice device;
    std::vector<VkBuffer> buffers;
    std::vector<VkDeviceMemory> memories;
    std::vector<void*> mapped;
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;

    ~Run() {
      if (commandPool) vkDestroyCommandPool(device, commandPool, nullptr);
      if (pool) vkDestroyDescriptorPool(device, pool, nullptr);
      if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
      if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
      if (setLayout) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
      if (module) vkDestroyShaderModule(device, module, nullptr);
      for (VkBuffer b : buffers) vkDestroyBuffer(device, b, nullptr);
      for (VkDeviceMemory m : memories) vkFreeMemory(device, m, nullptr);
    }

    bool make(VulkanCompute& vk, const std::vector<u32>& spirv, const std::vector<ComputeBuffer>& in) {
      std::vector<VkDescriptorSetLayoutBinding> bindings;
      std::vector<VkDescriptorBufferInfo> infos;
      for (const ComputeBuffer& b : in) {
        const VkDeviceSize bytes = std::max<VkDeviceSize>(4, b.words->size() * 4);
        VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
        info.size = bytes;
        info.usage = VK_BUFFER_USAGE_STORAGE_BUFFER_BIT;
        VkBuffer buffer;
        if (!vk.check(vkCreateBuffer(device, &info, nullptr, &buffer), "vkCreateBuffer")) return false;
        buffers.push_back(buffer);
        VkMemoryRequirements needs;
        vkGetBufferMemoryRequirements(device, buffer, &needs);
        VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
        alloc.allocationSize = needs.size;
        alloc.memoryTypeIndex = vk.hostMemoryType(needs.memoryTypeBits);
        VkDeviceMemory memory;
        if (!vk.check(vkAllocateMemory(device, &alloc, nullptr, &memory), "vkAllocateMemory")) return false;
        memories.push_back(memory);
        vkBindBufferMemory(device, buffer, memory, 0);
        void* p;
        if (!vk.check(vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory")) return false;
        mapped.push_back(p);
        std::memcpy(p, b.words->data(), b.words->size() * 4);
        bindings.push_back({b.binding, VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
        infos.push_back({buffer, 0, VK_WHOLE_SIZE});
      }

      VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
      moduleInfo.codeSize = spirv.size() * 4;
      moduleInfo.pCode = spirv.data();
      if (!vk.check(vkCreateShaderModule(device, &moduleInfo, nullptr, &module), "vkCreateShaderModule"))
        return false;
      VkDescriptorSetLayoutCreateInfo setInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_LAYOUT_CREATE_INFO};
      setInfo.bindingCount = static_cast<u32>(bindings.size());
      setInfo.pBindings = bindings.data();
      if (!vk.check(vkCreateDescriptorSetLayout(device, &setInfo, nullptr, &setLayout), "vkCreateDescriptorSetLayout"))
        return false;
      VkPipelineLayoutCreateInfo layoutInfo{VK_STRUCTURE_TYPE_PIPELINE_LAYOUT_CREATE_INFO};
      layoutInfo.setLayoutCount = 1;
      layoutInfo.pSetLayouts = &setLayout;
      if (!vk.check(vkCreatePipelineLayout(device, &layoutInfo, nullptr, &layout), "vkCreatePipelineLayout"))
        return false;
      VkComputePipelineCreateInfo pipelineInfo{VK_STRUCTURE_TYPE_COMPUTE_PIPELINE_CREATE_INFO};
      pipelineInfo.stage = {VK_STRUCTURE_TYPE_PIPELINE_SHADER_STAGE_CREATE_INFO};
      pipelineInfo.stage.stage = VK_SHADER_STAGE_COMPUTE_BIT;
      pipelineInfo.stage.module = module;
      pipelineInfo.stage.pName = "main";
      pipelineInfo.layout = layout;
      if (!vk.check(vkCreateComputePipelines(device, VK_NULL_HANDLE, 1, &pipelineInfo, nullptr, &pipeline),
                    "vkCreateComputePipelines"))
        return false;

      const VkDescriptorPoolSize size{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, std::max<u32>(1, static_cast<u32>(in.size()))};
      VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      poolInfo.maxSets = 1;
      poolInfo.poolSizeCount = 1;
      poolInfo.pPoolSizes = &size;
      if (!vk.check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool")) return false;
      VkDescriptorSetAllocateInfo setAlloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
      setAlloc.descriptorPool = pool;
      setAlloc.descriptorSetCount = 1;
      setAlloc.pSetLayouts = &setLayout;
      if (!vk.check(vkAllocateDescriptorSets(device, &setAlloc, &set), "vkAllocateDescriptorSets")) return false;
      std::vector<VkWriteDescriptorSet> writes;
      for (size_t i = 0; i < in.size(); ++i) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.dstBinding = in[i].binding;
        w.descriptorCount = 1;
        w.descriptorType = VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        w.pBufferInfo = &infos[i];
        writes.push_back(w);
      }
      vkUpdateDescriptorSets(device, static_cast<u32>(writes.size()), writes.data(), 0, nullptr);

      VkCommandPoolCreateInfo commandPoolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
      commandPoolInfo.queueFamilyIndex = vk.queueFamily_;
      if (!vk.check(vkCreateCommandPool(device, &commandPoolInfo, nullptr, &commandPool), "vkCreateCommandPool"))
        return false;
      VkCommandBufferAllocateInfo commandInfo{VK_STRUCTURE_TYPE_COMMAND_BUFFER_ALLOCATE_INFO};
      commandInfo.commandPool = commandPool;
      commandInfo.level = VK_COMMAND_BUFFER_LEVEL_PRIMARY;
      commandInfo.commandBufferCount = 1;
      return vk.check(vkAllocateCommandBuffers(device, &commandInfo, &commands), "vkAllocateCommandBuffers");
    }
  };

  bool check(VkResult result, const char* call) {
    if (result == VK_SUCCESS) return true;
    error_ = std::string(call) + " failed (" + std::to_string(static_cast<int>(result)) + ")";
    return false;
  }

  u32 hostMemoryType(u32 allowed) const {
    constexpr VkMemoryPropertyFlags kWanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (u32 i = 0; i < memory_.memoryTypeCount; ++i)
      if ((allowed >> i & 1) && (memory_.memoryTypes[i].propertyFlags & kWanted) == kWanted) return i;
    return 0;
  }

  void open() {
    VkApplicationInfo app{VK_STRUCTURE_TYPE_APPLICATION_INFO};
    app.pApplicationName = "velmire tests";
    app.apiVersion = VK_API_VERSION_1_1;
    VkInstanceCreateInfo instanceInfo{VK_STRUCTURE_TYPE_INSTANCE_CREATE_INFO};
    instanceInfo.pApplicationInfo = &app;
    if (!check(vkCreateInstance(&instanceInfo, nullptr, &instance_), "vkCreateInstance")) return;
    u32 count = 0;
    vkEnumeratePhysicalDevices(instance_, &count, nullptr);
    std::vector<VkPhysicalDevice> devices(count);
    vkEnumeratePhysicalDevices(instance_, &count, devices.data());
    VkPhysicalDevice cpu = VK_NULL_HANDLE;
    for (VkPhysicalDevice d : devices) {
      VkPhysicalDeviceProperties p;
      vkGetPhysicalDeviceProperties(d, &p);
      if (p.deviceType == VK_PHYSICAL_DEVICE_TYPE_CPU) cpu = d;
    }
    if (!cpu) {
      error_ = "no CPU Vulkan driver (Debian's mesa-vulkan-drivers has one)";
      return;
    }
    vkGetPhysicalDeviceMemoryProperties(cpu, &memory_);
    u32 families = 0;
    vkGetPhysicalDeviceQueueFamilyProperties(cpu, &families, nullptr);
    std::vector<VkQueueFamilyProperties> familyProps(families);
    vkGetPhysicalDeviceQueueFamilyProperties(cpu, &families, familyProps.data());
    for (u32 i = 0; i < families; ++i)
      if (familyProps[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
        queueFamily_ = i;
        break;
      }
    VkPhysicalDeviceFeatures features{};
    features.shaderFloat64 = VK_TRUE;
    features.shaderInt64 = VK_TRUE;
    const float priority = 1.0f;
    VkDeviceQueueCreateInfo queueInfo{VK_STRUCTURE_TYPE_DEVICE_QUEUE_CREATE_INFO};
    queueInfo.queueFamilyIndex = queueFamily_;
    queueInfo.queueCount = 1;
    queueInfo.pQueuePriorities = &priority;
    VkDeviceCreateInfo deviceInfo{VK_STRUCTURE_TYPE_DEVICE_CREATE_INFO};
    deviceInfo.queueCreateInfoCount = 1;
    deviceInfo.pQueueCreateInfos = &queueInfo;
    deviceInfo.pEnabledFeatures = &features;
    if (!check(vkCreateDevice(cpu, &deviceInfo, nullptr, &device_), "vkCreateDevice")) {
      device_ = VK_NULL_HANDLE;
      return;
    }
    vkGetDeviceQueue(device_, queueFamily_, 0, &queue_);
  }

  VkInstance instance_ = VK_NULL_HANDLE;
  VkDevice device_ = VK_NULL_HANDLE;
  VkQueue queue_ = VK_NULL_HANDLE;
  u32 queueFamily_ = 0;
  VkPhysicalDeviceMemoryProperties memory_{};
  std::string error_;
};

}  // namespace testing_support

/*
 * Runs a SPIR-V compute program on a CPU-type Vulkan device and copies its buffers and images back
 * into the host vectors that supplied them. The constructor opens one instance, one device and one
 * compute queue. Each run() builds a throwaway Run that owns every per-dispatch object. It records
 * image uploads, the dispatch and image downloads into one command buffer, submits it, waits, then
 * copies mapped memory back into the callers' vectors. Buffers come first and images second in
 * every parallel list (mapped pointers, descriptor bindings, descriptor writes), and the indexing
 * depends on that order.
 */
#pragma once
// Runs compute programs compiled to SPIR-V on the CPU's Vulkan driver (Mesa's
// lavapipe): a second implementation of the shader language that nobody here
// wrote, for the tests that hold the host's twin of a shader text against a
// compiled program. No display is needed.
//
// A program's buffers are storage buffers (or, for constant blocks, uniform
// buffers) of descriptor set 0 at the bindings the compiler gave them
// (glslang with --hlsl-iomap and the shifts of shader_compiler.h: t registers
// from 0, u registers from 16, b registers from 32); each is filled from host
// words before the dispatch and read back after it. Textures are 2-D images
// of four 32-bit floats per texel, sampled (read by fetch) or storage ones,
// filled and read back the same way.
#include <vulkan/vulkan.h>

#include <algorithm>
#include <cstring>
#include <string>
#include <vector>

#include "common/types.h"

namespace testing_support {

// One buffer of a dispatch at set-0 binding `binding`. The vector it points to must outlive run(),
// which reads it before the dispatch and overwrites the same number of words in place after it.
struct ComputeBuffer {
  u32 binding;
  std::vector<u32>* words;  // in before the dispatch, out after it
  bool uniform = false;     // a constant block
};

// A texture of R32G32B32A32 float texels, row after row (four words a texel).
struct ComputeImage {
  // The texel vector must hold width * height * 4 words, because run() copies exactly
  // texels->size() words in and out. For example, a 4 x 2 image is 32 words, or 128 bytes.
  u32 binding;
  u32 width;
  u32 height;
  std::vector<u32>* texels;  // in before the dispatch, out after it
  bool storage = false;      // read-write; otherwise sampled
};

// Holds one instance, one logical device and one queue for the object's whole lifetime.
// Per-dispatch objects live in Run and are destroyed before run() returns, so one VulkanCompute
// can serve several runs in sequence.
class VulkanCompute {
public:
  VulkanCompute() { open(); }
  // The device goes before the instance, as Vulkan requires. Either handle may be null when open()
  // stopped early.
  ~VulkanCompute() {
    if (device_) vkDestroyDevice(device_, nullptr);
    if (instance_) vkDestroyInstance(instance_, nullptr);
  }
  // Copying is deleted because the destructor destroys the handles this object owns.
  VulkanCompute(const VulkanCompute&) = delete;
  VulkanCompute& operator=(const VulkanCompute&) = delete;

  // Empty when the CPU driver is ready, else why not.
  const std::string& error() const { return error_; }

  // Dispatches `groups` work groups of the program's entry point "main" and
  // waits for them. Returns false with the failing call in error().
  bool run(const std::vector<u32>& spirv, const std::vector<ComputeBuffer>& buffers, u32 groups) {
    // The buffer-only form dispatches a one-dimensional grid of groups x 1 x 1, with no images.
    return run(spirv, buffers, {}, groups, 1);
  }
  bool run(const std::vector<u32>& spirv, const std::vector<ComputeBuffer>& buffers,
           const std::vector<ComputeImage>& images, u32 groupsX, u32 groupsY) {
    // A failed open() leaves device_ null with its reason already in error_, so this returns false
    // without touching error_.
    if (!device_) return false;
    // r's destructor frees everything made so far on every return path, including the early ones
    // after a partial make().
    Run r{device_};
    if (!r.make(*this, spirv, buffers, images)) return false;
    const VkCommandBufferBeginInfo begin{VK_STRUCTURE_TYPE_COMMAND_BUFFER_BEGIN_INFO};
    vkBeginCommandBuffer(r.commands, &begin);
    // Uploads are recorded ahead of the bind and dispatch in the same command buffer. The barriers
    // inside imageIn order each copy before the compute stage touches the image.
    for (size_t i = 0; i < images.size(); ++i) r.imageIn(i, images[i]);
    vkCmdBindPipeline(r.commands, VK_PIPELINE_BIND_POINT_COMPUTE, r.pipeline);
    vkCmdBindDescriptorSets(r.commands, VK_PIPELINE_BIND_POINT_COMPUTE, r.layout, 0, 1, &r.set, 0, nullptr);
    vkCmdDispatch(r.commands, groupsX, groupsY, 1);
    // Copies into each image's staging buffer are recorded after the dispatch, and their barrier
    // waits for the compute stage's writes.
    for (size_t i = 0; i < images.size(); ++i) r.imageOut(i, images[i]);
    if (!check(vkEndCommandBuffer(r.commands), "vkEndCommandBuffer")) return false;
    VkSubmitInfo submit{VK_STRUCTURE_TYPE_SUBMIT_INFO};
    submit.commandBufferCount = 1;
    submit.pCommandBuffers = &r.commands;
    if (!check(vkQueueSubmit(queue_, 1, &submit, VK_NULL_HANDLE), "vkQueueSubmit")) return false;
    // Waiting for the whole queue to go idle is what lets the host read the results below; no
    // fence is used.
    if (!check(vkQueueWaitIdle(queue_), "vkQueueWaitIdle")) return false;
    // hostMemoryType looks for host-coherent memory, which needs no invalidate before these reads.
    // Buffer i is read from mapped[i], and image i from mapped[buffers.size() + i].
    for (size_t i = 0; i < buffers.size(); ++i)
      std::memcpy(buffers[i].words->data(), r.mapped[i], buffers[i].words->size() * 4);
    for (size_t i = 0; i < images.size(); ++i)
      std::memcpy(images[i].texels->data(), r.mapped[buffers.size() + i], images[i].texels->size() * 4);
    return true;
  }

private:
  // Everything one dispatch makes, destroyed when it ends.
  struct Run {
    // The device handle is copied in so that the destructor can run without the outer object.
    VkDevice device;
    // Holds the program's buffers first and then each image's staging buffer, in the order make()
    // creates them.
    std::vector<VkBuffer> buffers;
    std::vector<VkDeviceMemory> memories;
    std::vector<void*> mapped;  // the buffers', then the images' staging copies
    std::vector<VkImage> images;
    std::vector<VkDeviceMemory> imageMemories;
    std::vector<VkImageView> views;
    std::vector<VkBuffer> staging;  // one per image, after the buffers in `buffers`
    VkShaderModule module = VK_NULL_HANDLE;
    VkDescriptorSetLayout setLayout = VK_NULL_HANDLE;
    VkPipelineLayout layout = VK_NULL_HANDLE;
    VkPipeline pipeline = VK_NULL_HANDLE;
    VkDescriptorPool pool = VK_NULL_HANDLE;
    VkDescriptorSet set = VK_NULL_HANDLE;
    VkCommandPool commandPool = VK_NULL_HANDLE;
    VkCommandBuffer commands = VK_NULL_HANDLE;

    // Destroys objects in roughly the reverse order of creation. The command buffer and descriptor
    // set go with their pools, and the staging buffers go with `buffers`, since both are listed
    // there. Mapped memory is freed without an explicit unmap, which vkFreeMemory permits.
    ~Run() {
      if (commandPool) vkDestroyCommandPool(device, commandPool, nullptr);
      if (pool) vkDestroyDescriptorPool(device, pool, nullptr);
      if (pipeline) vkDestroyPipeline(device, pipeline, nullptr);
      if (layout) vkDestroyPipelineLayout(device, layout, nullptr);
      if (setLayout) vkDestroyDescriptorSetLayout(device, setLayout, nullptr);
      if (module) vkDestroyShaderModule(device, module, nullptr);
      for (VkImageView v : views) vkDestroyImageView(device, v, nullptr);
      for (VkImage i : images) vkDestroyImage(device, i, nullptr);
      for (VkDeviceMemory m : imageMemories) vkFreeMemory(device, m, nullptr);
      for (VkBuffer b : buffers) vkDestroyBuffer(device, b, nullptr);
      for (VkDeviceMemory m : memories) vkFreeMemory(device, m, nullptr);
    }

    // Host-visible memory for a buffer's or an image's needs; null on failure.
    VkDeviceMemory allocate(VulkanCompute& vk, const VkMemoryRequirements& needs, std::vector<VkDeviceMemory>& into) {
      // Uses the memory type that hostMemoryType picks from those the resource allows. The handle
      // goes into `into` before returning, so the destructor frees it even if a later step fails.
      VkMemoryAllocateInfo alloc{VK_STRUCTURE_TYPE_MEMORY_ALLOCATE_INFO};
      alloc.allocationSize = needs.size;
      alloc.memoryTypeIndex = vk.hostMemoryType(needs.memoryTypeBits);
      VkDeviceMemory memory;
      if (!vk.check(vkAllocateMemory(device, &alloc, nullptr, &memory), "vkAllocateMemory")) return VK_NULL_HANDLE;
      into.push_back(memory);
      return memory;
    }

    // A host-visible buffer holding `words`, mapped.
    bool hostBuffer(VulkanCompute& vk, const std::vector<u32>& words, VkBufferUsageFlags usage) {
      VkBufferCreateInfo info{VK_STRUCTURE_TYPE_BUFFER_CREATE_INFO};
      // Vulkan rejects zero-sized buffers, so an empty vector gets a 4-byte buffer: 0 words give 4
      // bytes, 3 words give 12. The copy in and the read-back both use words.size() * 4, so
      // neither reads past the vector.
      info.size = std::max<VkDeviceSize>(4, words.size() * 4);
      info.usage = usage;
      VkBuffer buffer;
      if (!vk.check(vkCreateBuffer(device, &info, nullptr, &buffer), "vkCreateBuffer")) return false;
      buffers.push_back(buffer);
      VkMemoryRequirements needs;
      vkGetBufferMemoryRequirements(device, buffer, &needs);
      const VkDeviceMemory memory = allocate(vk, needs, memories);
      if (memory == VK_NULL_HANDLE) return false;
      vkBindBufferMemory(device, buffer, memory, 0);
      void* p;
      // The mapping stays open for the Run's lifetime, and run() reads results through it after
      // the queue is idle.
      if (!vk.check(vkMapMemory(device, memory, 0, VK_WHOLE_SIZE, 0, &p), "vkMapMemory")) return false;
      mapped.push_back(p);
      std::memcpy(p, words.data(), words.size() * 4);
      return true;
    }

    // Makes a single-mip, single-layer 2-D image in kImageFormat. Its usages cover storage,
    // sampling and transfer in both directions, so one kind of image serves either descriptor type
    // and both staging copies.
    bool image(VulkanCompute& vk, const ComputeImage& i) {
      VkImageCreateInfo info{VK_STRUCTURE_TYPE_IMAGE_CREATE_INFO};
      info.imageType = VK_IMAGE_TYPE_2D;
      info.format = kImageFormat;
      info.extent = {i.width, i.height, 1};
      info.mipLevels = 1;
      info.arrayLayers = 1;
      info.samples = VK_SAMPLE_COUNT_1_BIT;
      // With optimal tiling the host never touches the image memory directly; all texels pass
      // through the staging buffer copies.
      info.tiling = VK_IMAGE_TILING_OPTIMAL;
      info.usage = VK_IMAGE_USAGE_STORAGE_BIT | VK_IMAGE_USAGE_SAMPLED_BIT | VK_IMAGE_USAGE_TRANSFER_SRC_BIT |
                   VK_IMAGE_USAGE_TRANSFER_DST_BIT;
      info.initialLayout = VK_IMAGE_LAYOUT_UNDEFINED;
      VkImage img;
      if (!vk.check(vkCreateImage(device, &info, nullptr, &img), "vkCreateImage")) return false;
      images.push_back(img);
      VkMemoryRequirements needs;
      vkGetImageMemoryRequirements(device, img, &needs);
      const VkDeviceMemory memory = allocate(vk, needs, imageMemories);
      if (memory == VK_NULL_HANDLE) return false;
      vkBindImageMemory(device, img, memory, 0);
      VkImageViewCreateInfo viewInfo{VK_STRUCTURE_TYPE_IMAGE_VIEW_CREATE_INFO};
      viewInfo.image = img;
      viewInfo.viewType = VK_IMAGE_VIEW_TYPE_2D;
      viewInfo.format = kImageFormat;
      viewInfo.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      VkImageView view;
      if (!vk.check(vkCreateImageView(device, &viewInfo, nullptr, &view), "vkCreateImageView")) return false;
      views.push_back(view);
      return true;
    }

    // Records one layout transition for image i, covering its only mip and layer. `before` and
    // `after` are the access masks, and `waitFor` and `blocks` are the source and destination
    // stages.
    void barrier(size_t i, VkImageLayout from, VkImageLayout to, VkAccessFlags before, VkAccessFlags after,
                 VkPipelineStageFlags waitFor, VkPipelineStageFlags blocks) {
      VkImageMemoryBarrier b{VK_STRUCTURE_TYPE_IMAGE_MEMORY_BARRIER};
      b.srcAccessMask = before;
      b.dstAccessMask = after;
      b.oldLayout = from;
      b.newLayout = to;
      b.srcQueueFamilyIndex = b.dstQueueFamilyIndex = VK_QUEUE_FAMILY_IGNORED;
      b.image = images[i];
      b.subresourceRange = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 1, 0, 1};
      vkCmdPipelineBarrier(commands, waitFor, blocks, 0, 0, nullptr, 0, nullptr, 1, &b);
    }
    // Copies the whole image with buffer offset, row length and image height left at zero. Vulkan
    // reads zeros there as texels packed row after row with no padding, which is the layout
    // ComputeImage describes.
    VkBufferImageCopy region(const ComputeImage& i) const {
      VkBufferImageCopy c{};
      c.imageSubresource = {VK_IMAGE_ASPECT_COLOR_BIT, 0, 0, 1};
      c.imageExtent = {i.width, i.height, 1};
      return c;
    }
    // Texels in before the dispatch, into the layout the program uses.
    void imageIn(size_t i, const ComputeImage& image) {
      // The old layout UNDEFINED lets the driver drop whatever the image held. That does no harm
      // here because the copy that follows overwrites every texel.
      barrier(i, VK_IMAGE_LAYOUT_UNDEFINED, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 0, VK_ACCESS_TRANSFER_WRITE_BIT,
              VK_PIPELINE_STAGE_TOP_OF_PIPE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
      const VkBufferImageCopy c = region(image);
      vkCmdCopyBufferToImage(commands, staging[i], images[i], VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, 1, &c);
      // GENERAL is the layout the descriptors were written with and the one storage images use.
      // Shader reads and writes wait for the transfer write.
      barrier(i, VK_IMAGE_LAYOUT_TRANSFER_DST_OPTIMAL, VK_IMAGE_LAYOUT_GENERAL, VK_ACCESS_TRANSFER_WRITE_BIT,
              VK_ACCESS_SHADER_READ_BIT | VK_ACCESS_SHADER_WRITE_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT,
              VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT);
    }
    // And out after it.
    void imageOut(size_t i, const ComputeImage& image) {
      // Shader writes are made visible to the transfer read. The host reads the staging buffer
      // only after run() waits for the queue to go idle.
      barrier(i, VK_IMAGE_LAYOUT_GENERAL, VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, VK_ACCESS_SHADER_WRITE_BIT,
              VK_ACCESS_TRANSFER_READ_BIT, VK_PIPELINE_STAGE_COMPUTE_SHADER_BIT, VK_PIPELINE_STAGE_TRANSFER_BIT);
      const VkBufferImageCopy c = region(image);
      vkCmdCopyImageToBuffer(commands, images[i], VK_IMAGE_LAYOUT_TRANSFER_SRC_OPTIMAL, staging[i], 1, &c);
    }

    // Creates, in order: the buffers and images with their binding entries, the shader module, the
    // set and pipeline layouts, the pipeline, the descriptor pool and set, and the command buffer.
    // Returns false at the first failure, and ~Run frees whatever was already made.
    bool make(VulkanCompute& vk, const std::vector<u32>& spirv, const std::vector<ComputeBuffer>& in,
              const std::vector<ComputeImage>& imagesIn) {
      std::vector<VkDescriptorSetLayoutBinding> bindings;
      std::vector<VkDescriptorBufferInfo> infos;
      for (const ComputeBuffer& b : in) {
        if (!hostBuffer(vk, *b.words, b.uniform ? VK_BUFFER_USAGE_UNIFORM_BUFFER_BIT : VK_BUFFER_USAGE_STORAGE_BUFFER_BIT))
          return false;
        const VkDescriptorType type = b.uniform ? VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER : VK_DESCRIPTOR_TYPE_STORAGE_BUFFER;
        bindings.push_back({b.binding, type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
        // Points at the buffer hostBuffer just pushed, so infos[k] pairs with bindings[k] for the
        // k-th buffer.
        infos.push_back({buffers.back(), 0, VK_WHOLE_SIZE});
      }
      std::vector<VkDescriptorImageInfo> imageInfos;
      for (const ComputeImage& i : imagesIn) {
        if (!hostBuffer(vk, *i.texels, VK_BUFFER_USAGE_TRANSFER_SRC_BIT | VK_BUFFER_USAGE_TRANSFER_DST_BIT) ||
            !image(vk, i))
          return false;
        // The staging buffer is still buffers.back(), because image() pushes only into images,
        // imageMemories and views.
        staging.push_back(buffers.back());
        const VkDescriptorType type = i.storage ? VK_DESCRIPTOR_TYPE_STORAGE_IMAGE : VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE;
        bindings.push_back({i.binding, type, 1, VK_SHADER_STAGE_COMPUTE_BIT, nullptr});
        // No sampler is set, since images are read by fetch or as storage. The layout given
        // matches the GENERAL layout imageIn leaves them in.
        imageInfos.push_back({VK_NULL_HANDLE, views.back(), VK_IMAGE_LAYOUT_GENERAL});
      }

      VkShaderModuleCreateInfo moduleInfo{VK_STRUCTURE_TYPE_SHADER_MODULE_CREATE_INFO};
      // codeSize is in bytes, four per SPIR-V word.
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

      // Each of the four descriptor types gets room for as many descriptors as there are bindings,
      // and at least one, so any mix fits. For example, two buffers and one image give 3 of every
      // type.
      const u32 most = std::max<u32>(1, static_cast<u32>(bindings.size()));
      const VkDescriptorPoolSize sizes[] = {{VK_DESCRIPTOR_TYPE_STORAGE_BUFFER, most},
                                            {VK_DESCRIPTOR_TYPE_UNIFORM_BUFFER, most},
                                            {VK_DESCRIPTOR_TYPE_STORAGE_IMAGE, most},
                                            {VK_DESCRIPTOR_TYPE_SAMPLED_IMAGE, most}};
      VkDescriptorPoolCreateInfo poolInfo{VK_STRUCTURE_TYPE_DESCRIPTOR_POOL_CREATE_INFO};
      poolInfo.maxSets = 1;
      poolInfo.poolSizeCount = static_cast<u32>(std::size(sizes));
      poolInfo.pPoolSizes = sizes;
      if (!vk.check(vkCreateDescriptorPool(device, &poolInfo, nullptr, &pool), "vkCreateDescriptorPool")) return false;
      VkDescriptorSetAllocateInfo setAlloc{VK_STRUCTURE_TYPE_DESCRIPTOR_SET_ALLOCATE_INFO};
      setAlloc.descriptorPool = pool;
      setAlloc.descriptorSetCount = 1;
      setAlloc.pSetLayouts = &setLayout;
      if (!vk.check(vkAllocateDescriptorSets(device, &setAlloc, &set), "vkAllocateDescriptorSets")) return false;
      std::vector<VkWriteDescriptorSet> writes;
      // The writes are built only after both info vectors have stopped growing, so the pointers
      // into infos and imageInfos stay valid until vkUpdateDescriptorSets.
      for (size_t i = 0; i < bindings.size(); ++i) {
        VkWriteDescriptorSet w{VK_STRUCTURE_TYPE_WRITE_DESCRIPTOR_SET};
        w.dstSet = set;
        w.dstBinding = bindings[i].binding;
        w.descriptorCount = 1;
        w.descriptorType = bindings[i].descriptorType;
        // Indices below in.size() are buffers and the rest are images, because the loops above
        // appended bindings in that order. With two buffers, index 3 uses imageInfos[1].
        if (i < in.size()) w.pBufferInfo = &infos[i];
        else w.pImageInfo = &imageInfos[i - in.size()];
        writes.push_back(w);
      }
      vkUpdateDescriptorSets(device, static_cast<u32>(writes.size()), writes.data(), 0, nullptr);

      VkCommandPoolCreateInfo commandPoolInfo{VK_STRUCTURE_TYPE_COMMAND_POOL_CREATE_INFO};
      // Uses the queue family open() picked, the same family queue_ comes from.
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

  // Four 32-bit floats per texel, or 16 bytes, matching the four words per texel that ComputeImage
  // holds.
  static constexpr VkFormat kImageFormat = VK_FORMAT_R32G32B32A32_SFLOAT;

  // Keeps only the latest failure. The message names the call and gives the VkResult as an
  // integer.
  bool check(VkResult result, const char* call) {
    if (result == VK_SUCCESS) return true;
    error_ = std::string(call) + " failed (" + std::to_string(static_cast<int>(result)) + ")";
    return false;
  }

  // Scans memory types in index order and returns the first that the resource's bit mask allows
  // and that is both host-visible and host-coherent. For example, allowed = 0b0110 admits only
  // types 1 and 2.
  u32 hostMemoryType(u32 allowed) const {
    constexpr VkMemoryPropertyFlags kWanted = VK_MEMORY_PROPERTY_HOST_VISIBLE_BIT | VK_MEMORY_PROPERTY_HOST_COHERENT_BIT;
    for (u32 i = 0; i < memory_.memoryTypeCount; ++i)
      if ((allowed >> i & 1) && (memory_.memoryTypes[i].propertyFlags & kWanted) == kWanted) return i;
    // When no type matches, index 0 is returned.
    return 0;
  }

  // Sets up everything run() needs. Each of its early returns leaves error_ set and device_ null,
  // which run() treats as not ready.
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
      // If several CPU-type devices are listed, the last one is kept, since the loop does not stop
      // at a match.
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
    // Takes the first family with compute support; if none has it, queueFamily_ stays 0.
    for (u32 i = 0; i < families; ++i)
      if (familyProps[i].queueFlags & VK_QUEUE_COMPUTE_BIT) {
        queueFamily_ = i;
        break;
      }
    VkPhysicalDeviceFeatures features{};
    // A requested feature the driver lacks makes vkCreateDevice fail, so such a driver reports
    // through error() instead of running programs that use 64-bit types.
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
    // Reset to null so that neither ~VulkanCompute nor run() uses a handle from a failed creation.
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

// The driver for programs that use images, one for the process: Mesa's CPU
// driver keeps state of such programs past the device's end, which the leak
// checker would report if the device went first.
inline VulkanCompute& processVulkan() {
  // Created with new and never deleted, so its destructor never runs and the device outlives every
  // test. The function-local static creates it once, on the first call.
  static VulkanCompute* const vulkan = new VulkanCompute;
  return *vulkan;
}

}  // namespace testing_support

// What the page tests share: X tools, waiting, finding a window's WebDriver
// handle, and screenshots kept for a person to look at.
import { execFileSync } from 'node:child_process'
import { mkdirSync, writeFileSync } from 'node:fs'
import { tmpdir } from 'node:os'
import path from 'node:path'
import { deflateSync } from 'node:zlib'

export function xdotool(...args) {
  try {
    return execFileSync('xdotool', args, { encoding: 'utf8' }).trim()
  } catch {
    return ''
  }
}

export const pause = (ms) => new Promise((resolve) => setTimeout(resolve, ms))

export async function waitFor(check, what, attempts = 400) {
  for (let attempt = 0; attempt < attempts; attempt += 1) {
    const value = await check()
    if (value) return value
    await pause(50)
  }
  throw new Error(`timed out waiting for ${what}`)
}

// The WebDriver handle of the window whose page address contains `part`; the
// driver is left switched to it.
export async function windowWith(driver, part) {
  for (const handle of await driver.getAllWindowHandles()) {
    await driver.switchTo().window(handle)
    if ((await driver.getCurrentUrl()).includes(part)) return handle
  }
  return null
}

// Resizes the visible X window named `name` and waits until its page has the size.
export async function resizeWindow(driver, name, width, height) {
  const id = await waitFor(() => xdotool('search', '--onlyvisible', '--name', name).split('\n')[0], name)
  xdotool('windowsize', '--sync', id, String(width), String(height))
  await waitFor(async () => {
    const size = await driver.executeScript('return [innerWidth, innerHeight]')
    return size[0] === width && size[1] === height
  }, `${name} at ${width}×${height}`)
  // One more frame, so the layout has followed.
  await driver.executeAsyncScript('requestAnimationFrame(() => requestAnimationFrame(arguments[0]))')
}

export const screenshotFolder = process.env.TOVANEL_SCREENSHOTS ?? path.join(tmpdir(), 'tovanel-e2e-screenshots')

// Saves the page's screenshot as `name`.png and returns its pixel size.
export async function screenshot(driver, name) {
  const png = Buffer.from(await driver.takeScreenshot(), 'base64')
  mkdirSync(screenshotFolder, { recursive: true })
  writeFileSync(path.join(screenshotFolder, `${name}.png`), png)
  return { width: png.readUInt32BE(16), height: png.readUInt32BE(20) }
}

const CRC_TABLE = Array.from({ length: 256 }, (_, n) => {
  let c = n
  for (let k = 0; k < 8; k += 1) c = c & 1 ? 0xedb88320 ^ (c >>> 1) : c >>> 1
  return c >>> 0
})

function crc32(bytes) {
  let c = 0xffffffff
  for (const byte of bytes) c = CRC_TABLE[(c ^ byte) & 0xff] ^ (c >>> 8)
  return (c ^ 0xffffffff) >>> 0
}

function chunk(type, data) {
  const length = Buffer.alloc(4)
  length.writeUInt32BE(data.length)
  const body = Buffer.concat([Buffer.from(type, 'ascii'), data])
  const crc = Buffer.alloc(4)
  crc.writeUInt32BE(crc32(body))
  return Buffer.concat([length, body, crc])
}

// A PNG file of one colour ([r, g, b]).
export function writeSolidPng(file, width, height, [r, g, b]) {
  const header = Buffer.alloc(13)
  header.writeUInt32BE(width, 0)
  header.writeUInt32BE(height, 4)
  header[8] = 8 // bit depth
  header[9] = 2 // RGB
  const row = Buffer.alloc(1 + width * 3)
  for (let x = 0; x < width; x += 1) row.set([r, g, b], 1 + x * 3)
  const pixels = Buffer.concat(Array.from({ length: height }, () => row))
  writeFileSync(
    file,
    Buffer.concat([
      Buffer.from([0x89, 0x50, 0x4e, 0x47, 0x0d, 0x0a, 0x1a, 0x0a]),
      chunk('IHDR', header),
      chunk('IDAT', deflateSync(pixels)),
      chunk('IEND', Buffer.alloc(0)),
    ]),
  )
}

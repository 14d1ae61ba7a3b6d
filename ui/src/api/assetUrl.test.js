import { describe, expect, it } from 'vitest'
import { displayPath, displaySource, isWallpaperCachePath, toAssetUrl } from './assetUrl.js'

describe('toAssetUrl', () => {
  it.each([
    ['/home/u/사진/a b#1.png', 'asset://localhost/home/u/%EC%82%AC%EC%A7%84/a%20b%231.png'],
    ['/a/100%.jpg', 'asset://localhost/a/100%25.jpg'],
    ['x+y;z@w:v.png', 'asset://localhost/x+y;z@w:v.png'],
    ["/p/!$&'()*,=~-._.jpg", "asset://localhost/p/!$&'()*,=~-._.jpg"],
    ['/p/what?.jpg', 'asset://localhost/p/what%3F.jpg'],
    ['/p/[1] "q" <a>^`{}|.jpg', 'asset://localhost/p/%5B1%5D%20%22q%22%20%3Ca%3E%5E%60%7B%7D%7C.jpg'],
    ['/p/%41.jpg', 'asset://localhost/p/%2541.jpg'],
    ['/p/😀.png', 'asset://localhost/p/%F0%9F%98%80.png'],
    ['photos\\a.jpg', 'asset://localhost/photos/a.jpg'],
    ['photos/a.jpg', 'asset://localhost/photos/a.jpg'],
    ['C:\\Photos\\사진\\a b.jpg', 'asset://localhost/C:/Photos/%EC%82%AC%EC%A7%84/a%20b.jpg'],
    ['\\\\server\\share\\x.jpg', 'asset://localhost//server/share/x.jpg'],
    ['/already/slashed.jpg', 'asset://localhost/already/slashed.jpg'],
    // A path that is not UTF-8 keeps its escapes: they are its bytes.
    ['file:///home/u/caf%E9.jpg', 'asset://localhost/home/u/caf%E9.jpg'],
    ['file:///p/%EC%82%AC%ff/a~b.jpg', 'asset://localhost/p/%EC%82%AC%ff/a~b.jpg'],
  ])('%s', (path, address) => {
    expect(toAssetUrl(path)).toBe(address)
  })

  it.each([
    [''],
    [undefined],
    [null],
    ['/p/\uD800.jpg'],
    ['/p/\uDC00x.jpg'],
    ['file://host/p/a.jpg'],
    ['file:///p/a b.jpg'],
    ['file:///p/%E.jpg'],
    ['file:///p/../%2F?x'],
  ])('%j gives nothing', (path) => {
    expect(toAssetUrl(path)).toBeNull()
  })

  it('an address decodes back to its path', () => {
    const path = "/home/u/사진 모음/가을 #1 + 100%;x@y:z ?.png"
    expect(decodeURIComponent(toAssetUrl(path).slice('asset://localhost'.length))).toBe(path)
  })
})

describe('displayPath', () => {
  it.each([
    ['/home/u/사진/a.jpg', '/home/u/사진/a.jpg'],
    ['file:///home/u/caf%E9.jpg', '/home/u/caf\uFFFD.jpg'],
    ['file:///p/%EC%82%AC%EC%A7%84/%FF%FE.jpg', '/p/사진/\uFFFD\uFFFD.jpg'],
    ['file://host/p.jpg', 'file://host/p.jpg'],
    [undefined, undefined],
  ])('%s', (path, shown) => {
    expect(displayPath(path)).toBe(shown)
  })
})

describe('displaySource', () => {
  const wallpaper = '/home/u/.local/share/com.tovanel.desktop/Tovanel/wallpaper/u1/dev/0.jpg'
  it.each([
    [wallpaper, null],
    ['C:\\Users\\u\\AppData\\Roaming\\com.tovanel.desktop\\Tovanel\\Wallpaper\\0.jpg', null],
    ['', null],
    [undefined, null],
    ['/home/u/Pictures/wallpaper/a.jpg', 'asset://localhost/home/u/Pictures/wallpaper/a.jpg'],
    ['/home/u/.local/share/com.tovanel.desktop/Tovanel/users/1/a.jpg', 'asset://localhost/home/u/.local/share/com.tovanel.desktop/Tovanel/users/1/a.jpg'],
  ])('%s', (path, address) => {
    expect(displaySource(path)).toBe(address)
  })

  it('the wallpaper test reads the path in any case and with either slash', () => {
    expect(isWallpaperCachePath(wallpaper.toUpperCase())).toBe(true)
    expect(isWallpaperCachePath('/x/com.tovanel.desktop/tovanel/wallpaper')).toBe(false)
    expect(isWallpaperCachePath('/x/myrtel/wallpaper/a.jpg')).toBe(false)
    expect(isWallpaperCachePath(undefined)).toBe(false)
  })
})

import { describe, expect, it } from 'vitest'
import { thumbnailOf, tilePictureAddress, viewerRequest } from './tilePicture.js'

describe('a tile picture address', () => {
  it.each([
    [1, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=240'],
    [1.25, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=300'],
    [2, '/t/a.jpg', 'asset://localhost/t/a.jpg?fit=480'],
    // As large as the thumbnail itself: the file as it is.
    [2.25, '/t/a.jpg', 'asset://localhost/t/a.jpg'],
    // A "?" in the name stays the name's.
    [1, '/t/what?.jpg', 'asset://localhost/t/what%3F.jpg?fit=240'],
    [1, '', null],
  ])('at a pixel ratio of %s asks %s to cover the widest tile', (ratio, path, address) => {
    expect(tilePictureAddress(path, ratio)).toBe(address)
  })
})

describe('what a tile shows and opens', () => {
  const ready = { p2: '/t/new.jpg' }
  it.each([
    ['the list\'s thumbnail', { photoId: 'p1', localThumbnailPath: '/t/1.jpg' }, 'asset://localhost/t/1.jpg?fit=240'],
    ['one made since', { photoId: 'p2', localThumbnailPath: '/t/2.jpg' }, 'asset://localhost/t/new.jpg?fit=240'],
    ['the inline copy', { photoId: 'p3', localThumbnailDataUrl: 'data:image/png;base64,AA' }, 'data:image/png;base64,AA'],
    ['nothing yet', { photoId: 'p4', localThumbnailPath: null, localThumbnailDataUrl: '' }, null],
  ])('shows %s', (_, photo, address) => {
    expect(thumbnailOf(photo, ready)).toBe(address)
  })

  const list = [
    { photoId: 'p1', localOriginalPath: '/o/1.jpg', localThumbnailPath: '/t/1.jpg' },
    { photoId: 'p2', localOriginalPath: null, localThumbnailPath: '/t/2.jpg' },
    { photoId: 'p3', localOriginalPath: null, localThumbnailPath: null },
  ]
  it.each([
    [0, { path: '/o/1.jpg', playlist: ['/o/1.jpg', '/t/2.jpg'] }],
    [1, { path: '/t/2.jpg', playlist: ['/o/1.jpg', '/t/2.jpg'] }],
    [2, null],
  ])('opens photo %s in the viewer with the files of its list', (index, request) => {
    expect(viewerRequest(list[index], list)).toEqual(request)
  })
})

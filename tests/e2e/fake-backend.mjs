// The service's sign-in endpoint as a process of its own: one account
// ("e2e-user" with the password "right-pass"), every other path 404. It prints
// its address on its first line of output.
import http from 'node:http'

const server = http.createServer((request, response) => {
  let body = ''
  request.on('data', (chunk) => (body += chunk))
  request.on('end', () => {
    const reply = (status, value) => {
      response.writeHead(status, { 'Content-Type': 'application/json' })
      response.end(JSON.stringify(value))
    }
    if (request.method === 'POST' && request.url === '/api/auth/login') {
      let sent = {}
      try {
        sent = JSON.parse(body)
      } catch {
        return reply(400, { message: 'bad request' })
      }
      if (sent.userId !== 'e2e-user') return reply(404, {})
      if (sent.password !== 'right-pass') return reply(401, { message: 'wrong password' })
      return reply(200, {
        userId: 'e2e-user',
        backendAccessToken: 'access-1',
        backendRefreshToken: 'refresh-1',
        tokenType: 'Bearer',
        expiresIn: 3600,
      })
    }
    if (request.url.startsWith('/api/desktop/groups')) return reply(200, [])
    if (request.url.startsWith('/api/desktop/photos')) return reply(200, [])
    reply(404, {})
  })
})

server.listen(0, '127.0.0.1', () => {
  process.stdout.write(`http://127.0.0.1:${server.address().port}\n`)
})
process.on('SIGTERM', () => server.close(() => process.exit(0)))
